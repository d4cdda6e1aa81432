/*
 * Saves the system settings to system.dat and loads them again, checking the file byte by byte,
 * the defaults used where data is absent, and the errors. The record holds settings, speaker
 * names, seen flags and a slot for each system-wide variable. Saving copies those variables from
 * the variable table into the record, and loading copies them back, so the table has to be filled
 * from its csv before either step. Tests that read a file back use a second system or overwrite
 * the file first, so that values left in memory cannot pass for loaded ones.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "data_fixture.h"
#include "game/script/script_text.h"
#include "support/cp932.h"

namespace {

using testsupport::DataFixture;
using testsupport::Sj;

// After the header each row gives a name, its initial value, minimum and maximum, and the row's
// place is its slot. G_clear and g_count, in slots 0 and 2, are system-wide by their prefix in
// either case; local and other are not.
const char kNumCsv[] = "name,init,min,max\r\nG_clear,0,0,10\r\nlocal,5,0,100\r\ng_count,3,-50,50\r\nother,1,0,9\r\n";

void LoadVariables(CGameSystem& s, const char* csv = kNumCsv) {
    s.GetVariables().ParseCsv(reinterpret_cast<const uint8_t*>(csv), std::strlen(csv));
}

class SystemDat : public DataFixture {};

// Sets values at the far ends of the arrays, such as speaker 39 and flag 2047, because a wrong
// array size or padding would move them and everything after them.
TEST_F(SystemDat, WrittenFileHoldsTheRecordAtItsOffsets) {
    LoadVariables(*system);
    CSystemData& data = system->GetSystemData();
    data.SetDefaults(data.GetSettings(), 0);
    SystemSettings& s = data.GetSettings();
    s.nFullScreen = 1;
    CopyToField(s.szSpeakerNames[39], Sj("最後の人"));
    s.nameColors[39][0] = 9;
    s.nameColors[39][2] = 7;
    s.nVoiceAttenuation[5] = 55;
    s.nLastSavedSlot = 12;
    data.SetSeenFlag(2047, 1);
    system->GetVariables().SetValue("G_clear", 8);
    system->GetVariables().SetValue("g_count", -20);
    system->GetVariables().SetValue("local", 77);
    ASSERT_EQ(data.SaveSystem(), 1);

    const std::vector<uint8_t> file = ReadFile(SysFile("system.dat"));
    ASSERT_EQ(file.size(), 27000u);
    struct Field {
        size_t offset;
        int32_t value;
    } fields[] = {
        {0, 1},       {4, 446},     {8, 324},    {12, 24},    {16, 18},    {20, 50},    {24, 300},
        {28, 600},    {32, 200},    {72, 1},     {76, 0},     {80, 0},     {84, 0},     {92, 3},
        {96, 0},      {100, 7},     {104, 7},    {108, 0},    {10680, 0},  {10692, 160}, {10728, 55},
        {10752, 1},   {10756, 0},   {10760, 1},  {10764, 0},  {10768, 0},  {10780, 12},  {10784, 0},
        {10788 + 4 * 2047, 1},     {18980, 8},  {18984, 0},  {18988, -20}, {18992, 0},
        {26980, 1},   {26984, 1},   {26988, 1},  {26992, 1},  {26996, 1},
    };
    for (const Field& f : fields) EXPECT_EQ(IntAt(file, f.offset), f.value) << "offset " << f.offset;
    EXPECT_EQ(file[36], 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[37])), Sj("ＭＳ ゴシック"));
    EXPECT_EQ((std::vector<uint8_t>(file.begin() + 88, file.begin() + 92)), (std::vector<uint8_t>{255, 255, 255, 0}));
    EXPECT_EQ((std::vector<uint8_t>(file.begin() + 112, file.begin() + 116)), (std::vector<uint8_t>{0, 255, 255, 0}));
    // Colours take four bytes a speaker from 116 and names 260 bytes from 276, so speaker 39 has
    // its colour at 272 and its name at 10416.
    EXPECT_EQ(file[116 + 39 * 4], 9);
    EXPECT_EQ(file[116 + 39 * 4 + 2], 7);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[276 + 39 * 260])), Sj("最後の人"));

    // Read back into a new system: the same record, byte for byte.
    auto again = MakeSystem();
    // Must come before LoadSystem, which needs the variables defined to hand them their stored
    // values.
    LoadVariables(*again);
    ASSERT_EQ(again->GetSystemData().LoadSystem(), 1);
    EXPECT_EQ(std::memcmp(&again->GetSystemData().GetSettings(), file.data(), file.size()), 0);
    EXPECT_EQ(again->GetVariables().GetValue("G_clear"), 8);
    EXPECT_EQ(again->GetVariables().GetValue("g_count"), -20);
    EXPECT_EQ(again->GetVariables().GetValue("local"), 5);  // not system-wide
    EXPECT_TRUE(boxes.empty());
}

TEST_F(SystemDat, MissingFileGivesTheDefaults) {
    LoadVariables(*system);
    CSystemData& data = system->GetSystemData();
    // Dirties the record first, so that the values below can only come from LoadSystem. A missing
    // file counts as success: it returns 1 and shows no box.
    std::memset(&data.GetSettings(), 0x5A, sizeof(SystemSettings));
    EXPECT_EQ(data.LoadSystem(), 1);
    const SystemSettings& s = data.GetSettings();
    EXPECT_EQ(s.nTextSpeed, 3);
    EXPECT_EQ(s.nWindowOpacity, 160);
    EXPECT_EQ(s.nEffects, 1);
    EXPECT_EQ(s.nSeen[0], 0);
    EXPECT_EQ(s.nSystemVariables[0], 0);
    EXPECT_EQ(std::string(s.szFace), Sj("ＭＳ ゴシック"));
    EXPECT_EQ(system->GetVariables().GetValue("G_clear"), 0);
    EXPECT_TRUE(boxes.empty());
}

// The value is stored by slot without its range. 50 was valid under a maximum of 100; the new csv
// allows 10, so loading gives 10 and does not reject the value.
TEST_F(SystemDat, StoredSystemValuesAreClampedToTheNewRange) {
    LoadVariables(*system, "h\nG_clear,0,0,100\n");
    system->GetVariables().SetValue("G_clear", 50);
    ASSERT_EQ(system->GetSystemData().SaveSystem(), 1);
    auto again = MakeSystem();
    LoadVariables(*again, "h\nG_clear,0,0,10\n");
    again->GetSystemData().LoadSystem();
    EXPECT_EQ(again->GetVariables().GetValue("G_clear"), 10);
}

TEST_F(SystemDat, LocalVariablesNeverReachTheirSlots) {
    LoadVariables(*system);
    CSystemData& data = system->GetSystemData();
    data.SetDefaults(data.GetSettings(), 0);
    // Slot 1 belongs to local. Saving writes only the slots of system-wide variables, so this
    // number must reach the file instead of the 99 set below.
    data.GetSettings().nSystemVariables[1] = 1234;  // carried unchanged
    system->GetVariables().SetValue("local", 99);
    ASSERT_EQ(data.SaveSystem(), 1);
    EXPECT_EQ(IntAt(ReadFile(SysFile("system.dat")), 18980 + 4), 1234);
}

TEST_F(SystemDat, ShortFileKeepsDefaultsBeyondItsEnd) {
    LoadVariables(*system, "h\nG_0,11,0,100\nG_1,12,0,100\nG_2,13,0,100\n");
    std::vector<uint8_t> record(27000, 0);
    PutInt(record, 0, 1);
    PutInt(record, 92, 9);
    PutInt(record, 18980, 40);
    PutInt(record, 18984, 41);
    PutInt(record, 18988, 42);
    // The file ends two bytes into slot 2.
    WriteFile(SysFile("system.dat"), record.data(), 18990);
    CSystemData& data = system->GetSystemData();
    ASSERT_EQ(data.LoadSystem(), 1);
    EXPECT_EQ(data.GetSettings().nFullScreen, 1);
    EXPECT_EQ(data.GetSettings().nTextSpeed, 9);
    EXPECT_EQ(data.GetSettings().nEffects, 1);
    EXPECT_EQ(data.GetSettings().nButtonBar, 1);
    EXPECT_EQ(system->GetVariables().GetValue("G_0"), 40);
    EXPECT_EQ(system->GetVariables().GetValue("G_1"), 41);
    EXPECT_EQ(system->GetVariables().GetValue("G_2"), 13);

    // A file that ends inside the face still has the default opacity.
    WriteFile(SysFile("system.dat"), record.data(), 10);
    ASSERT_EQ(data.LoadSystem(), 1);
    EXPECT_EQ(data.GetSettings().nWindowOpacity, 160);
    EXPECT_EQ(std::string(data.GetSettings().szFace), Sj("ＭＳ ゴシック"));
    EXPECT_FALSE(logs.empty());
}

TEST_F(SystemDat, TextsOfTheFileAreTerminated) {
    // No byte in the file is zero, so the terminators must come from the loader. The face keeps 34
    // of its 35 bytes and a name 259 of its 260; the 100 bytes after the record are ignored.
    std::vector<uint8_t> record(27100, 'A');  // also longer than the record
    WriteFile(SysFile("system.dat"), record.data(), record.size());
    CSystemData& data = system->GetSystemData();
    ASSERT_EQ(data.LoadSystem(), 1);
    EXPECT_EQ(std::strlen(data.GetSettings().szFace), 34u);
    for (const auto& name : data.GetSettings().szSpeakerNames) EXPECT_EQ(std::strlen(name), 259u);
}

TEST_F(SystemDat, AFailedWriteReportsZero) {
    // A folder where the file should be: the rename cannot replace it.
    std::filesystem::create_directories(SysFile("system.dat"));
    EXPECT_EQ(system->GetSystemData().SaveSystem(), 0);
    EXPECT_TRUE(std::filesystem::is_directory(SysFile("system.dat")));

    // A file where the folder should be.
    std::filesystem::remove_all(folder / "sys");
    WriteFile(folder / "sys", "x", 1);
    EXPECT_EQ(system->GetSystemData().SaveSystem(), 0);
}

// The first save finds the folder already there, the second also finds the file of the first and
// has to replace it.
TEST_F(SystemDat, ExistingFolderIsNoError) {
    std::filesystem::create_directories(folder / "sys");
    EXPECT_EQ(system->GetSystemData().SaveSystem(), 1);
    EXPECT_EQ(system->GetSystemData().SaveSystem(), 1);
}

// Flag 2048 would fall on the first system variable, which follows the flags directly, so that
// variable is checked for 0 as well. Reading outside the table gives 0, and the four calls outside
// it leave two log lines.
TEST_F(SystemDat, SeenFlagsOutsideTheTableAreIgnored) {
    CSystemData& data = system->GetSystemData();
    data.SetDefaults(data.GetSettings(), 0);
    data.SetSeenFlag(0, 1);
    data.SetSeenFlag(2047, 1);
    data.SetSeenFlag(2048, 1);
    data.SetSeenFlag(-1, 1);
    EXPECT_EQ(data.GetSeenFlag(0), 1);
    EXPECT_EQ(data.GetSeenFlag(2047), 1);
    EXPECT_EQ(data.GetSeenFlag(2048), 0);
    EXPECT_EQ(data.GetSeenFlag(-1), 0);
    EXPECT_EQ(data.GetSettings().nSystemVariables[0], 0);
    EXPECT_EQ(logs.size(), 2u);
}

// The second argument chooses what is reset. With 1 the text speed returns to 3, but seen flags,
// variables, the return to the title and the names stay; with 0 the progress is cleared too.
TEST_F(SystemDat, KeepingDefaultsLeavesProgressAndNames) {
    CSystemData& data = system->GetSystemData();
    SystemSettings& s = data.GetSettings();
    data.SetDefaults(s, 0);
    s.nTextSpeed = 1;
    s.nSeen[5] = 1;
    s.nSystemVariables[3] = 8;
    s.nReturnedToTitle = 1;
    CopyToField(s.szSpeakerNames[0], "name");
    data.SetDefaults(s, 1);
    EXPECT_EQ(s.nTextSpeed, 3);
    EXPECT_EQ(s.nSeen[5], 1);
    EXPECT_EQ(s.nSystemVariables[3], 8);
    EXPECT_EQ(s.nReturnedToTitle, 1);
    EXPECT_STREQ(s.szSpeakerNames[0], "name");
    data.SetDefaults(s, 0);
    EXPECT_EQ(s.nSeen[5], 0);
    EXPECT_EQ(s.nReturnedToTitle, 0);
}

}  // namespace
