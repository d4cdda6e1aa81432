/*
 * Gives tests a scratch folder that lives as long as its object, and named output folders that
 * stay after the run.
 */
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <random>
#include <stdlib.h>

namespace testsupport {

TempDir::TempDir() {
    static std::atomic<unsigned> serial{0};
    std::random_device rd;
    namespace fs = std::filesystem;
    std::error_code ec;
    // An existing folder makes create_directory return false, so a name clash goes on to the next
    // attempt with a new random number and serial.
    for (int attempt = 0; attempt < 100; ++attempt) {
        fs::path p = fs::temp_directory_path(ec) /
                     ("tov-test-" + std::to_string(rd()) + "-" + std::to_string(serial++));
        if (fs::create_directory(p, ec)) {
            m_Path = p.string();
            return;
        }
    }
    ADD_FAILURE() << "cannot create a temporary folder";
}

TempDir::~TempDir() {
    // The path stays empty when the constructor gave up; there is nothing to remove then.
    if (m_Path.empty()) return;
    std::error_code ec;
    // Gives the owner's rights back first, since a folder a test has locked could not be emptied;
    // errors land in ec, as a destructor must not throw.
    std::filesystem::permissions(m_Path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(m_Path, ec);
}

std::string TestOutputFolder(const std::string& name) {
    const char* env = getenv("TOV_TEST_OUTPUT");
    const std::filesystem::path folder = std::filesystem::path(env && *env ? env : "test-output") / name;
    // Without an error_code this call throws when the folder cannot be made.
    std::filesystem::create_directories(folder);
    return folder.string();
}

}  // namespace testsupport
