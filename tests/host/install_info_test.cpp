/*
 * Checks how the install settings are located, parsed and refused, and that a named lock has one
 * holder at a time. The parsing tests start from one valid text, alter or extend it, write it to a
 * file named after the process and point TORVELUN_INSTALL_INFO at it while host::ReadInstallInfo
 * runs. That variable, HOME, XDG_CONFIG_HOME and the current folder belong to the whole process,
 * so a test that changes them must undo this before the next one in the same process runs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdlib.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "host/system/install_info.h"
#include "host/system/instance_lock.h"
#include "host/text/sj_literal.h"
#include "support/temp_dir.h"

namespace {

// ctest runs each case in its own process, in one folder: a name of its own.
const std::string kFile = "install_info_test_" + std::to_string(getpid()) + ".ini";

// A text that must be accepted as it stands, with the optional key lines left out. Some values sit
// on an edge: INSTALL_TYPE is the largest 32-bit unsigned number, and MEDIA_TYPE has blanks on
// both sides.
std::string Valid() {
    return "INSTALL_PATH=/games/ぬるめら\n"
           "PICT_ARC=/games/ぬるめら/Pict.arc\n"
           "SCRIPT_ARC=/games/ぬるめら/Script.arc\n"
           "BGM_ARC=/games/x/Bgm.arc\n"
           "VOICE_ARC=/games/x/Voice.arc\n"
           "SE_ARC=/games/x/Se.arc\n"
           "INSTALL_TYPE=4294967295\n"
           "MEDIA_TYPE= DVD \n";
}

// Binary mode keeps the line ends exactly as the caller built them. The variable and the file are
// both gone again on return, whether or not the text was accepted; the reader's message is
// dropped.
bool Read(const std::string& text, host::InstallInfo& info) {
    FILE* f = std::fopen(kFile.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    setenv("TORVELUN_INSTALL_INFO", kFile.c_str(), 1);
    std::string problem;
    bool ok = host::ReadInstallInfo(info, &problem);
    unsetenv("TORVELUN_INSTALL_INFO");
    std::remove(kFile.c_str());
    return ok;
}

// Replaces from the name up to, but not including, the line's newline, so an empty replacement
// leaves a blank line and the key is missing. The name must be present: otherwise find gives npos
// and replace throws.
std::string Replace(std::string text, const std::string& name, const std::string& line) {
    size_t a = text.find(name + "=");
    size_t b = text.find('\n', a);
    return text.replace(a, b - a, line);
}

TEST(InstallInfo, ReadsEveryValueInTheGamesForm) {
    host::InstallInfo info;
    ASSERT_TRUE(Read(Valid(), info));
    // The install path gains a closing backslash that the text doesn't have; the archive paths are
    // returned without one.
    EXPECT_EQ(info.installPath, std::string(u8"/games/ぬるめら\\"_sj));
    EXPECT_EQ(info.scriptArc, std::string(u8"/games/ぬるめら/Script.arc"_sj));
    EXPECT_EQ(info.installType, 4294967295u);
    EXPECT_EQ(info.mediaType, " DVD ");  // taken verbatim, blanks kept
    EXPECT_TRUE(info.archiveKey.empty());

    host::InstallInfo crlf;
    std::string text = Valid();
    // The insert moves the newline to p + 1, so the search goes on at p + 2. A step of one would
    // find the same newline again and never end.
    for (size_t p = 0; (p = text.find('\n', p)) != std::string::npos; p += 2) text.insert(p, "\r");
    // The values must come back without the carriage return: a key of eight letters would
    // otherwise count as nine.
    ASSERT_TRUE(Read(text + "ARCHIVE_KEY=ABCDEFGH\r\nSAVE_KEY=abcdefgh\r\nKIDOKU_KEY=abcd\r\n", crlf));
    EXPECT_EQ(crlf.mediaType, " DVD ");
    EXPECT_EQ(crlf.archiveKey, "ABCDEFGH");
    EXPECT_EQ(crlf.kidokuKey, "abcd");
}

TEST(InstallInfo, RefusesWhatTheInstallerCouldNotHaveWritten) {
    // The longest value allowed is 259 bytes. For INSTALL_PATH the added separator counts too, so
    // 259 letters become 260 and are refused although the text alone would fit.
    const std::string longPath(260, 'a');
    struct Case {
        const char* what;
        std::string text;
    } cases[] = {
        {"missing MEDIA_TYPE", Replace(Valid(), "MEDIA_TYPE", "")},
        {"missing SE_ARC", Replace(Valid(), "SE_ARC", "")},
        {"INSTALL_TYPE too big", Replace(Valid(), "INSTALL_TYPE", "INSTALL_TYPE=4294967296")},
        {"INSTALL_TYPE not decimal", Replace(Valid(), "INSTALL_TYPE", "INSTALL_TYPE=0x10")},
        {"INSTALL_TYPE negative", Replace(Valid(), "INSTALL_TYPE", "INSTALL_TYPE=-1")},
        {"value of 260 bytes", Replace(Valid(), "PICT_ARC", "PICT_ARC=" + longPath)},
        {"install path that its separator makes 260", Replace(Valid(), "INSTALL_PATH",
                                                              "INSTALL_PATH=" + std::string(259, 'b'))},
        {"no CP932 form", Replace(Valid(), "BGM_ARC", "BGM_ARC=/games/\xF0\x9F\x98\x80.arc")},
        {"archive key lower case", Valid() + "ARCHIVE_KEY=abcdefgh\n"},
        {"save key short", Valid() + "SAVE_KEY=abc\n"},
        {"read-flag key long", Valid() + "KIDOKU_KEY=abcde\n"},
    };
    for (const Case& c : cases) {
        host::InstallInfo info;
        EXPECT_FALSE(Read(c.text, info)) << c.what;
    }
    host::InstallInfo none;
    // A named file that doesn't exist is a failure, and the caller may pass null when it doesn't
    // want the message.
    setenv("TORVELUN_INSTALL_INFO", "no_such_install_info.ini", 1);
    EXPECT_FALSE(host::ReadInstallInfo(none, nullptr));
    unsetenv("TORVELUN_INSTALL_INFO");
}

TEST(InstallInfo, AFileBeyond64KiBIsRefusedUnreadAndNamed) {
    // The valid lines, then comment lines up to the size.
    for (size_t size : {size_t{65536}, size_t{65537}}) {
        std::string text = Valid();
        while (text.size() < size) text += "#" + std::string(std::min<size_t>(size - text.size() - 1, 99), 'c') + "\n";
        // The loop can overshoot by one byte: with 100 bytes left it adds '#', 99 letters and a
        // newline, 101 in all. The cut then removes only that newline, so the text has exactly the
        // wanted size and still ends in a comment line.
        text.resize(size, '#');
        ASSERT_EQ(text.size(), size);
        FILE* f = std::fopen(kFile.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        setenv("TORVELUN_INSTALL_INFO", kFile.c_str(), 1);
        host::InstallInfo info;
        std::string problem;
        const bool ok = host::ReadInstallInfo(info, &problem);
        unsetenv("TORVELUN_INSTALL_INFO");
        std::remove(kFile.c_str());
        // Exactly 65536 bytes are still read; one more is refused, with a message that gives the
        // file's name and the limit.
        EXPECT_EQ(ok, size == 65536) << size << ": " << problem;
        if (!ok) {
            EXPECT_EQ(problem, kFile + " is larger than 65536 bytes");
        }
    }
}

TEST(InstallInfo, TheFileIsFoundBelowAHomeFolderAndNeverBelowTheCurrentOne) {
    // The sources are tried in the order of the fields. An empty string counts as unset, and a
    // relative config or home folder is passed over, so "rel" falls through to the account's
    // folder. Only the explicitly named file may be relative. With nothing usable left the path is
    // empty.
    struct Case {
        const char *named, *config, *home, *account;
        std::string want;
    } cases[] = {
        {"mine.ini", "/c", "/h", "/a", "mine.ini"},  // named as the player wants it
        {nullptr, "/c", "/h", "/a", "/c/torvelun/install.ini"},
        {"", "", "/h", "/a", "/h/.config/torvelun/install.ini"},
        {nullptr, nullptr, nullptr, "/a", "/a/.config/torvelun/install.ini"},
        {nullptr, "rel", "", "/a", "/a/.config/torvelun/install.ini"},
        {nullptr, nullptr, "here", nullptr, ""},
        {nullptr, nullptr, nullptr, "", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(host::InstallInfoPathFrom(c.named, c.config, c.home, c.account), c.want)
            << (c.config ? c.config : "-") << " " << (c.home ? c.home : "-") << " " << (c.account ? c.account : "-");

    // HOME unset, the game started from a folder that holds a file where a
    // home folder's would be: the account's home folder is asked for instead.
    const char* savedHome = std::getenv("HOME");
    // Copied at once, because the pointer from getenv may no longer be valid after the variable is
    // changed.
    const std::string home = savedHome ? savedHome : "";
    const char* savedConfig = std::getenv("XDG_CONFIG_HOME");
    const std::string config = savedConfig ? savedConfig : "";
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    testsupport::TempDir here;
    ::mkdir(here.File(".config").c_str(), 0755);
    ::mkdir(here.File(".config/torvelun").c_str(), 0755);
    // The decoy: a valid file that would be found if the missing home folder were taken as the
    // current one.
    FILE* f = std::fopen(here.File(".config/torvelun/install.ini").c_str(), "wb");
    std::fputs(Valid().c_str(), f);
    std::fclose(f);
    ASSERT_EQ(::chdir(here.Path().c_str()), 0);
    unsetenv("HOME");
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("TORVELUN_INSTALL_INFO");
    // Both calls run while the decoy's folder is current, and the results are only stored. The
    // checks wait until the folder and the variables are put back, since a failing ASSERT returns
    // from the test at once.
    const std::string path = host::InstallInfoPath();
    host::InstallInfo info;
    std::string problem;
    const bool read = host::ReadInstallInfo(info, &problem);
    (void)::chdir(cwd);
    if (savedHome) setenv("HOME", home.c_str(), 1);
    if (savedConfig) setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    const passwd* account = ::getpwuid(::getuid());
    ASSERT_NE(account, nullptr);
    EXPECT_EQ(path, std::string(account->pw_dir) + "/.config/torvelun/install.ini");
    // The account may really have such a file, so either outcome is accepted; a refusal must name
    // the path that was tried.
    if (!read) {
        EXPECT_NE(problem.find(path), std::string::npos) << problem;
    }
    // The blanks around DVD mark the decoy's value.
    EXPECT_NE(info.mediaType, " DVD ") << "the current folder's file was read";
}

TEST(InstanceLock, SecondHolderIsRefusedUntilTheFirstLetsGo) {
    // The process id keeps test runs at the same time from contending for one name.
    const std::string name = "torvelun_test_lock_" + std::to_string(getpid());
    EXPECT_FALSE(host::InstanceLock::IsHeld(name));
    {
        auto first = host::InstanceLock::Acquire(name);
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(host::InstanceLock::IsHeld(name));
        // Refusal holds within one process too, not just between two.
        EXPECT_EQ(host::InstanceLock::Acquire(name), nullptr);
        EXPECT_TRUE(host::InstanceLock::IsHeld(name));  // probing did not take it away
    }
    // Leaving the block destroyed the holder, and that alone releases the lock.
    EXPECT_FALSE(host::InstanceLock::IsHeld(name));
    EXPECT_NE(host::InstanceLock::Acquire(name), nullptr);
}

}  // namespace
