/*
 * Builds one shell command line with each word quoted, runs it to its end and reads back the two
 * files its output went to.
 */
#include "support/tool_run.h"

#include <cstdlib>
#include <vector>

#include "host/system/files.h"

namespace testsupport {

namespace {

std::string ReadText(const std::string& path) {
    std::vector<uint8_t> b;
    host::ReadWholeHostFile(path, b);
    return std::string(b.begin(), b.end());
}

}  // namespace

std::string ShellQuote(const std::string& s) {
    std::string q = "'";
    // Inside single quotes the shell takes no escape, so a quote closes the word, adds an escaped
    // quote and opens it again: it's becomes 'it'\''s'.
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

ToolRun RunTool(const std::string& program, const std::vector<std::string>& args, const std::string& scratchDir,
                const std::vector<std::string>& env) {
    std::string cmd;
    for (const std::string& e : env) cmd.append(ShellQuote(e)).append(" ");
    // The settings are joined first and env is put before them, giving env 'A=1' 'prog' 'arg'.
    if (!env.empty()) cmd.insert(0, "env ");
    cmd.append(ShellQuote(program));
    for (const std::string& a : args) cmd.append(" ").append(ShellQuote(a));
    // The names are fixed, so a second run in the same scratchDir overwrites the first run's
    // output.
    const std::string out = scratchDir + "/tool.out", err = scratchDir + "/tool.err";
    cmd.append(" >").append(ShellQuote(out)).append(" 2>").append(ShellQuote(err));
    const int status = std::system(cmd.c_str());
    return {status == 0, ReadText(out), ReadText(err)};
}

}  // namespace testsupport
