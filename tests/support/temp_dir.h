// A fresh folder under the system's temporary folder, removed with its
// contents when the object goes.
#pragma once

#include <string>

namespace testsupport {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The folder as a host path (UTF-8, "/" separators), without a final "/".
    const std::string& Path() const { return m_Path; }
    // Path() + "/" + name.
    std::string File(const std::string& name) const { return m_Path + "/" + name; }

private:
    std::string m_Path;
};

// A folder the test's output is kept in for a person to look at: <name>
// below $TOV_TEST_OUTPUT, or below "test-output" in the working folder.
// Made when missing.
std::string TestOutputFolder(const std::string& name);

}  // namespace testsupport
