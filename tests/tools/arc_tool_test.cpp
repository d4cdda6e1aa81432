/*
 * Runs the archive tool as a command and checks its exit state, its output and the files it
 * leaves. Packed archives are read back with the game's own CArchive, then listed and extracted by
 * the tool itself, so writer and reader are tested against each other. One test fixes the layout
 * byte by byte, which such a round trip alone could not do. ArchiveWriter builds the archives that
 * the tool wouldn't write itself, with absent entries, wrong sizes or a cut index.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "host/system/files.h"
#include "platform/files/archive.h"
#include "platform/files/scramble_keys.h"
#include "support/archive_writer.h"
#include "support/cp932.h"
#include "support/recorders.h"
#include "support/temp_dir.h"
#include "support/tool_run.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Bytes;
using testsupport::Sj;

// The check is an EXPECT because a fatal assertion can't be used in a function that returns a
// value. After a failed read the caller goes on with whatever bytes holds.
std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(host::ReadWholeHostFile(path, bytes)) << path;
    return bytes;
}

std::string ReadText(const std::string& path) {
    std::vector<uint8_t> b = ReadBytes(path);
    return std::string(b.begin(), b.end());
}

// ASSERT_TRUE leaves only this function; the calling test records the failure and carries on.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    ASSERT_TRUE(host::WriteWholeHostFile(path, bytes.data(), bytes.size())) << path;
}

using RunResult = testsupport::ToolRun;

class ArcTool : public ::testing::Test, public testsupport::BoxesAndLogs {
protected:
    RunResult Run(const std::vector<std::string>& args) { return testsupport::RunTool(TOV_ARC_TOOL, args, output.Path()); }
    // The name may contain folders, as in "in/a.txt" or "d1/same.txt", so the parent folders are
    // made before the file is written.
    std::string File(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::string path = dir.File(name);
        fs::create_directories(fs::path(path).parent_path());
        WriteBytes(path, bytes);
        return path;
    }

    testsupport::TempDir dir, output;
};

std::vector<uint8_t> Sample(size_t n, uint32_t seed, bool compressible) {
    std::mt19937 gen(seed);
    std::vector<uint8_t> v(n);
    // The literal has 12 characters, so the remainder picks one of them and never its terminator.
    // Without compressible, the generator's value is cut to its low byte. The standard fixes the
    // sequence of mt19937, so a seed gives the same data everywhere.
    for (size_t i = 0; i < n; ++i) v[i] = compressible ? static_cast<uint8_t>("0123456789\r\n"[gen() % 12]) : gen();
    return v;
}

TEST_F(ArcTool, PacksListsAndExtractsWhatTheGameReads) {
    // The names are UTF-8 here, as the tool takes and prints them; Sj turns them into Shift-JIS
    // for the lookups through CArchive.
    const std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {
        {"a.txt", Bytes("a=1\r\nb=2\r\n")},
        {"背景01.bmp", Sample(5000, 1, false)},
        {"empty.dat", {}},
        {"Big.csv", Sample(200000, 2, true)},
    };
    struct Case {
        const char* what;
        std::vector<std::string> options;
        std::string key;
        bool compressed;
    } cases[] = {
        {"default key", {}, kDefaultArchiveKey, false},
        {"own key", {"--key", "OTHERKEY"}, "OTHERKEY", false},
        {"compressed", {"--compress"}, kDefaultArchiveKey, true},
        {"compressed, empty key", {"--compress", "--key", ""}, "", true},
    };
    std::vector<std::string> paths;
    for (const auto& [name, data] : files) paths.push_back(File("in/" + name, data));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share this path, so each pack has to replace the archive of the case before.
        const std::string arc = dir.File("out.arc");
        std::vector<std::string> args = {"pack"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        args.push_back(arc);
        args.insert(args.end(), paths.begin(), paths.end());
        RunResult packed = Run(args);
        ASSERT_TRUE(packed.ok) << packed.err;

        CArchive a;
        // Set before Open because the index is stored under the key and is read on opening.
        a.SetKey(c.key);
        ASSERT_EQ(a.Open(arc), 1);
        EXPECT_EQ(a.IsCompressed() != 0, c.compressed);
        std::string expectedList;
        for (const auto& [name, data] : files) {
            const CArchiveEntry* e = a.Find(Sj(name));
            ASSERT_NE(e, nullptr) << name;
            // Read is given no buffer size, so the buffer must already have the entry's expanded
            // size. For empty.dat that is 0.
            std::vector<uint8_t> read(e->dwExpandedSize);
            EXPECT_EQ(a.Read(Sj(name), read.data()), 1);
            EXPECT_EQ(read, data) << name;
            expectedList += name + "\t" + std::to_string(data.size()) + "\t" + std::to_string(e->dwStoredSize) + "\n";
            if (c.compressed && name == "Big.csv") {
                // Twelve equally likely characters need about 3.6 of 8 bits, so 200000 bytes can
                // shrink to less than half. The limit of 150000 leaves plenty of room.
                EXPECT_LT(e->dwStoredSize, data.size() * 3 / 4);
            }
        }

        std::vector<std::string> keyOption(c.options.begin(), c.options.end());
        // The list and extract commands refuse --compress, so they get the key alone and must
        // learn from the archive whether it is compressed.
        std::erase(keyOption, std::string("--compress"));
        args = {"list"};
        args.insert(args.end(), keyOption.begin(), keyOption.end());
        args.push_back(arc);
        RunResult listed = Run(args);
        EXPECT_TRUE(listed.ok) << listed.err;
        EXPECT_EQ(listed.out, expectedList);

        const std::string outDir = dir.File("extracted");
        // Files left by the case before would otherwise satisfy the comparison even if this
        // extraction wrote nothing.
        fs::remove_all(outDir);
        args = {"extract"};
        args.insert(args.end(), keyOption.begin(), keyOption.end());
        args.insert(args.end(), {arc, outDir});
        RunResult extracted = Run(args);
        EXPECT_TRUE(extracted.ok) << extracted.err;
        for (const auto& [name, data] : files) EXPECT_EQ(ReadBytes(outDir + "/" + name), data) << name;
    }
}

TEST_F(ArcTool, PackWritesTheFormatByteForByte) {
    const std::string arc = dir.File("one.arc");
    ASSERT_TRUE(Run({"pack", "--key", "K", arc, File("ab.txt", Bytes("xyz"))}).ok);
    std::vector<uint8_t> expected = {1, 0, 0, 0, 0, 0, 0, 0};
    // An entry takes 44 bytes: 32 for the name, filled up with zeros, then three four-byte
    // numbers, low byte first.
    std::vector<uint8_t> index(44, 0);
    index[0] = 'a', index[1] = 'b', index[2] = '.', index[3] = 't', index[4] = 'x', index[5] = 't';
    index[32] = 3;   // expanded
    index[36] = 3;   // stored
    index[40] = 52;  // offset: 8 + 44
    // The key is subtracted from the index bytes, modulo 256: 'a' becomes 97 - 75 = 22 and a zero
    // becomes 181. With a key of one letter the same value applies throughout. The header before
    // the index and the data after it stay plain.
    for (uint8_t& b : index) b = static_cast<uint8_t>(b - 'K');
    expected.insert(expected.end(), index.begin(), index.end());
    expected.insert(expected.end(), {'x', 'y', 'z'});
    EXPECT_EQ(ReadBytes(arc), expected);
}

TEST_F(ArcTool, ListShowsEveryIndexEntryAndExtractOnlyThePresentOnes) {
    testsupport::ArchiveWriter w;
    w.SetKey(kDefaultArchiveKey);
    w.Add("One.txt", "first");
    size_t gone = w.Add("gone.txt", "zz");
    w.Add("one.TXT", "second");
    // An expanded size of 2 with nothing stored marks the entry as absent: it is listed as 2 and 0
    // but not extracted. An empty file differs in that its expanded size is 0 too.
    w.SetStoredSize(gone, 0);
    const std::string arc = dir.File("w.arc");
    ASSERT_TRUE(w.WriteTo(arc));

    RunResult listed = Run({"list", arc});
    EXPECT_TRUE(listed.ok) << listed.err;
    EXPECT_EQ(listed.out, "One.txt\t5\t5\ngone.txt\t2\t0\none.TXT\t6\t6\n");

    const std::string outDir = dir.File("x");
    RunResult extracted = Run({"extract", arc, outDir});
    EXPECT_TRUE(extracted.ok) << extracted.err;
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(outDir)) names.push_back(e.path().filename().string());
    // One.txt and one.TXT count as the same name, and the later entry wins with its own spelling
    // and content.
    EXPECT_EQ(names, std::vector<std::string>{"one.TXT"});
    EXPECT_EQ(ReadText(outDir + "/one.TXT"), "second");
}

TEST_F(ArcTool, BadInputGivesAClearErrorAndAFailedExit) {
    const std::string good = File("good.txt", Bytes("g"));
    const std::string out = dir.File("new.arc");
    auto archive = [&](const std::string& name, auto damage) {
        testsupport::ArchiveWriter w;
        w.SetKey(kDefaultArchiveKey);
        w.Add("a.txt", "abcdef");
        // The damage is done after the key and the first entry are in place, so index 0 in the
        // callbacks means a.txt.
        damage(w);
        const std::string path = dir.File(name);
        EXPECT_TRUE(w.WriteTo(path));
        return path;
    };
    const std::string valid = archive("valid.arc", [](testsupport::ArchiveWriter&) {});
    // The header and one entry take 8 + 44 = 52 bytes, so a cut at 30 falls inside the index. The
    // whole archive has 58 bytes, which puts the offset of 4000 far past its end, and 99 expanded
    // bytes can't come from 6 stored plain.
    const std::string cutIndex = archive("cut.arc", [](testsupport::ArchiveWriter& w) { w.TruncateTo(30); });
    const std::string shortData = archive("short.arc", [](testsupport::ArchiveWriter& w) { w.SetOffset(0, 4000); });
    const std::string impossible = archive("sizes.arc", [](testsupport::ArchiveWriter& w) { w.SetExpandedSize(0, 99); });
    const std::string escaping = archive("escape.arc", [](testsupport::ArchiveWriter& w) { w.Add("../evil", "x"); });

    // The File calls run while the table is built, so these inputs exist before the tool starts.
    // The long Japanese name is 14 two-byte characters plus ".txt", 32 bytes in Shift-JIS and one
    // too many. The two "same" files clash because the folder is dropped and case is ignored.
    struct Case {
        const char* what;
        std::vector<std::string> args;
    } cases[] = {
        {"no command", {}},
        {"unknown command", {"frobnicate"}},
        {"pack without arguments", {"pack"}},
        {"pack without files", {"pack", out}},
        {"--key without a value", {"pack", "--key"}},
        {"unknown option", {"pack", "--bogus", out, good}},
        {"--compress is pack's", {"list", "--compress", valid}},
        {"key over 255 bytes", {"pack", "--key", std::string(256, 'K'), out, good}},
        {"input file missing", {"pack", out, dir.File("missing.txt")}},
        {"name over 31 bytes", {"pack", out, File(std::string(32, 'n'), Bytes("1"))}},
        {"name over 31 bytes in Shift-JIS", {"pack", out, File("とても長い名前のファイルです.txt", Bytes("1"))}},
        {"name without Shift-JIS form", {"pack", out, File("\xF0\x9F\x98\x80.txt", Bytes("1"))}},
        {"same name twice", {"pack", out, File("d1/same.txt", Bytes("1")), File("d2/SAME.txt", Bytes("2"))}},
        {"output folder missing", {"pack", dir.File("nowhere/x.arc"), good}},
        {"list without archive", {"list"}},
        {"list with two archives", {"list", valid, valid}},
        {"list of a missing archive", {"list", dir.File("missing.arc")}},
        {"list of a cut index", {"list", cutIndex}},
        {"extract without folder", {"extract", valid}},
        {"extract of a missing archive", {"extract", dir.File("missing.arc"), dir.File("o1")}},
        {"extract of a cut index", {"extract", cutIndex, dir.File("o2")}},
        {"extract of short data", {"extract", shortData, dir.File("o3")}},
        {"extract of impossible sizes", {"extract", impossible, dir.File("o4")}},
        {"extract of a name leaving the folder", {"extract", escaping, dir.File("o5/inner")}},
        {"extract into a file", {"extract", valid, good}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunResult r = Run(c.args);
        EXPECT_FALSE(r.ok);
        // The prefix shows that the tool reported the error itself; a crash would also give a
        // failed exit, but without this text.
        EXPECT_NE(r.err.find("torvelun-arc: "), std::string::npos) << r.err;
    }
    // Several of the failing pack commands name this path, and none of them may leave an archive
    // there, not even a partial one.
    EXPECT_FALSE(fs::exists(out));
    // From o5/inner, the entry "../evil" would land here.
    EXPECT_FALSE(fs::exists(dir.File("o5/evil")));
    EXPECT_TRUE(fs::exists(dir.File("o5/inner/a.txt")));  // the good entry still comes out
}

}  // namespace
