// Runs one of the built programs as the player or a script would, with its
// output captured, for the tests of the tools.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

struct ToolRun {
    bool ok;  // exit status 0
    std::string out, err;
};

// Quotes a word for the shell.
std::string ShellQuote(const std::string& s);

// Runs program with args through the shell; env holds NAME=value settings for
// it alone. Standard output and error pass through files in scratchDir.
ToolRun RunTool(const std::string& program, const std::vector<std::string>& args, const std::string& scratchDir,
                const std::vector<std::string>& env = {});

}  // namespace testsupport
