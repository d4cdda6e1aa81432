// Whole-file writes through a temporary file next to the target: the
// temporary is named after the target, and a crashed write's leftovers of
// that target go with the next write while nothing else in the folder does.
#include "host/system/files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

std::set<std::string> Names(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.insert(e.path().filename().string());
    return names;
}

void Put(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

std::string Get(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

TEST(WholeFileWrite, RemovesOnlyTheTargetsStaleTemporaries) {
    testsupport::TempDir dir;
    // What earlier writes killed half-way left, and files that only look alike.
    const std::vector<std::string> stale = {".File1.sav.tmpAb3xYz", ".File1.sav.tmp000000"};
    const std::vector<std::string> kept = {".File10.sav.tmpAb3xYz", ".File1.sav.tmp", ".File1.sav.tmpTooLong1",
                                           "File1.sav.tmpAb3xYz", ".tmpQ1w2E3", "File2.sav"};
    for (const std::string& n : stale) Put(dir.File(n), "half");
    for (const std::string& n : kept) Put(dir.File(n), "other");
    Put(dir.File("File1.sav"), "old");

    const std::string data = "new contents";
    ASSERT_TRUE(host::WriteWholeHostFile(dir.File("File1.sav"), data.data(), data.size()));

    std::set<std::string> expected(kept.begin(), kept.end());
    expected.insert("File1.sav");
    EXPECT_EQ(Names(dir.Path()), expected);
    EXPECT_EQ(Get(dir.File("File1.sav")), data);
    for (const std::string& n : kept) EXPECT_EQ(Get(dir.File(n)), "other") << n;
}

}  // namespace
