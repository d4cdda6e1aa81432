// torvelun-arc: packs files into an archive of the game's format, lists an
// archive's index and extracts its entries through the game's own reader.
//   torvelun-arc pack [--key KEY] [--compress] OUT.arc FILE...
//   torvelun-arc list [--key KEY] ARC.arc
//   torvelun-arc extract [--key KEY] ARC.arc DIR
// Names on the command line and on disk are UTF-8; inside the archive they are
// CP932. Without --key the built-in archive key is used.
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "host/system/files.h"
#include "host/text/encoding.h"
#include "host/window/message_box.h"
#include "platform/files/archive.h"
#include "platform/files/archive_builder.h"
#include "platform/files/scramble_keys.h"

namespace {

constexpr char kUsage[] =
    "usage:\n"
    "  torvelun-arc pack [--key KEY] [--compress] OUT.arc FILE...\n"
    "  torvelun-arc list [--key KEY] ARC.arc\n"
    "  torvelun-arc extract [--key KEY] ARC.arc DIR\n";

constexpr size_t kMaxName = 31;  // the index's 32 bytes keep a terminator
constexpr size_t kMaxKey = 255;  // what the reader keeps of a key

void Error(const std::string& message) { std::fprintf(stderr, "torvelun-arc: %s\n", message.c_str()); }

// Returns 2, so a caller can tell a mistyped command line from an operation that failed, for which
// the commands return 1.
int UsageError(const std::string& message) {
    Error(message);
    std::fputs(kUsage, stderr);
    return 2;
}

struct Options {
    // Stays in force unless --key replaces it.
    std::string key = kDefaultArchiveKey;
    bool compress = false;
    std::vector<std::string> args;
};

// Options come before the positional arguments; "--" ends them.
bool ParseOptions(int argc, char** argv, bool allowCompress, Options& o, std::string& error) {
    // argv[0] is the program and argv[1] the command, so options start at 2. Both loops share i:
    // the first stops at the first positional argument and the second takes everything from there
    // on, so in "pack OUT.arc --compress" the last word is treated as a file, not as an option.
    int i = 2;
    for (; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--") {
            ++i;
            break;
        }
        if (a == "--key") {
            if (i + 1 >= argc) {
                error = "--key needs a value";
                return false;
            }
            // The next word is taken as the key whatever it looks like, even if it begins with a
            // dash.
            o.key = argv[++i];
            if (o.key.size() > kMaxKey) {
                error = "the key is longer than " + std::to_string(kMaxKey) + " bytes";
                return false;
            }
        } else if (a == "--compress" && allowCompress) {
            // Only pack allows this option; with list or extract it falls through to the
            // unknown-option error.
            o.compress = true;
        } else if (a.size() > 1 && a[0] == '-') {
            error = "unknown option " + a;
            return false;
        } else {
            break;
        }
    }
    for (; i < argc; ++i) o.args.push_back(argv[i]);
    return true;
}

// The archive's path in the game's form, for the reader.
bool GamePath(const std::string& hostPath, std::string& gamePath) {
    if (host::Utf8ToCp932(hostPath, gamePath)) return true;
    Error(hostPath + ": the path has no Shift-JIS form");
    return false;
}

// Everything is gathered and built in memory, and OUT.arc is written only at the end, so a bad
// name or unreadable input ends the run before an existing archive is touched. The first argument
// is the output; inputs start at index 1.
int Pack(const Options& o) {
    if (o.args.size() < 2) return UsageError("pack needs OUT.arc and at least one FILE");
    CArchiveBuilder builder;
    builder.SetKey(o.key);
    builder.SetCompressed(o.compress);
    std::set<std::string> names;
    for (size_t i = 1; i < o.args.size(); ++i) {
        const std::string& file = o.args[i];
        // The folder part is dropped: "art/bg/title.bmp" is stored as "title.bmp". A path ending
        // in a slash leaves an empty name, which is refused below.
        const size_t slash = file.rfind('/');
        const std::string base = slash == std::string::npos ? file : file.substr(slash + 1);
        std::string name;
        if (base.empty()) {
            Error(file + ": no file name to take as the entry's name");
            return 1;
        }
        if (!host::Utf8ToCp932(base, name)) {
            Error(file + ": the name " + base + " has no Shift-JIS form");
            return 1;
        }
        // The length is counted after conversion, since the index stores CP932 bytes. A kanji
        // takes two there, so 15 kanji and one ASCII letter fit in 31 bytes, while 16 kanji need
        // 32 and are refused.
        if (name.size() > kMaxName) {
            Error(file + ": the name " + base + " takes " + std::to_string(name.size()) +
                  " bytes in Shift-JIS; at most " + std::to_string(kMaxName) + " fit");
            return 1;
        }
        // The set holds folded names only to detect clashes; the builder gets the name with its
        // case intact. Files of the same name from different folders clash here too, because their
        // folders are gone.
        if (!names.insert(CArchive::FoldName(name)).second) {
            Error(file + ": an entry named " + base + " (letter case aside) is already packed");
            return 1;
        }
        std::vector<uint8_t> data;
        if (!host::ReadWholeHostFile(file, data)) {
            Error(file + ": cannot read the file");
            return 1;
        }
        if (!builder.Add(name, std::move(data))) {
            Error(file + ": larger than an entry may be (" + std::to_string(kArchiveMaxEntrySize) + " bytes)");
            return 1;
        }
    }
    std::vector<uint8_t> bytes;
    if (!builder.Build(bytes)) {
        Error(o.args[0] + ": the archive would pass 4 GiB");
        return 1;
    }
    if (!host::WriteWholeHostFile(o.args[0], bytes.data(), bytes.size())) {
        Error(o.args[0] + ": cannot write the archive");
        return 1;
    }
    return 0;
}

// Prints its own message on failure, so the caller only has to return. A result of 0 from
// LoadIndex means the file did not open, a negative one that it is malformed, and only 1 counts as
// success.
bool OpenIndex(const std::string& hostPath, const std::string& key, std::vector<CArchiveEntry>& entries) {
    std::string path;
    if (!GamePath(hostPath, path)) return false;
    uint32_t compressed = 0;
    const int r = CArchive::LoadIndex(path, key, &compressed, &entries);
    if (r == 0) Error(hostPath + ": cannot open the archive");
    if (r < 0) Error(hostPath + ": not an archive, or its header or index is cut short");
    return r == 1;
}

int List(const Options& o) {
    if (o.args.size() != 1) return UsageError("list needs exactly one ARC.arc");
    std::vector<CArchiveEntry> entries;
    if (!OpenIndex(o.args[0], o.key, entries)) return 1;
    int result = 0;
    for (const CArchiveEntry& e : entries) {
        std::string name;
        // A name that does not convert still gets its row, in lossy form, so the rest of the index
        // can be seen; the exit status records the problem. The message goes to stderr and leaves
        // the tab-separated output intact.
        if (!host::Cp932ToUtf8(e.szName, name)) {
            name = host::Cp932ToUtf8Lossy(e.szName);
            Error("entry " + std::to_string(e.dwIndex) + " has a name that is not Shift-JIS (wrong key?)");
            result = 1;
        }
        std::printf("%s\t%u\t%u\n", name.c_str(), e.dwExpandedSize, e.dwStoredSize);
    }
    // Output is buffered, so a write error such as a full disk may show only at this flush;
    // without the check the command could still report success.
    if (std::fflush(stdout) != 0) result = 1;
    return result;
}

// A name that would leave the folder or is no file name at all.
bool UnsafeFileName(const std::string& name) {
    return name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos;
}

// Problems with the archive or the folder end the run. A problem with a single entry is reported
// and remembered in the exit status, and the remaining entries are still extracted.
int Extract(const Options& o) {
    if (o.args.size() != 2) return UsageError("extract needs ARC.arc and DIR");
    const std::string& dir = o.args[1];
    std::string path;
    if (!GamePath(o.args[0], path)) return 1;
    CArchive archive;
    archive.SetKey(o.key);
    // Each entry is read once here, so cached data would bring no gain.
    archive.GetCache()->SetLimit(0);
    if (!archive.Open(path)) {
        Error(o.args[0] + ": cannot open the archive, or its header or index is cut short");
        return 1;
    }
    std::error_code ec;
    // The return value is no test of success, as it is also false when the folder already exists.
    // The is_directory call decides instead, and the error_code overloads keep both calls from
    // throwing.
    std::filesystem::create_directories(dir, ec);
    if (!std::filesystem::is_directory(dir, ec)) {
        Error(dir + ": cannot create the folder");
        return 1;
    }
    int result = 0;
    for (const auto& [folded, e] : archive.GetEntries()) {
        if (e.dwStoredSize == 0) continue;
        const std::string label = "entry " + std::to_string(e.dwIndex);
        // This has to come before the buffer below, whose size is taken from the entry's own
        // figures.
        if (!archive.Find(e.szName)) {
            Error(label + ": its sizes cannot be true or its data lie past the end of the file; not extracted");
            result = 1;
            continue;
        }
        std::string name;
        // The check is made on the converted name, because that is the form joined to the folder's
        // path.
        if (!host::Cp932ToUtf8(e.szName, name) || UnsafeFileName(name)) {
            Error(label + ": the name " + host::Cp932ToUtf8Lossy(e.szName) + " is no file name here; not extracted");
            result = 1;
            continue;
        }
        std::vector<uint8_t> data(e.dwExpandedSize);
        // The lookup uses the stored CP932 name, not the UTF-8 one. Read is given no buffer
        // length, so the buffer must already hold dwExpandedSize bytes.
        if (!archive.Read(e.szName, data.data())) {
            Error(name + ": cannot read the entry's data");
            result = 1;
            continue;
        }
        if (!host::WriteWholeHostFile(dir + "/" + name, data.data(), data.size())) {
            Error(dir + "/" + name + ": cannot write the file");
            result = 1;
        }
    }
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    // A command-line tool shows no windows: its own message says what failed.
    host::SetMessageBoxHook([](const host::MessageBoxCall&) { return IDOK; });
    if (argc < 2) return UsageError("no command given");
    const std::string command = argv[1];
    if (command == "-h" || command == "--help") {
        std::fputs(kUsage, stdout);
        return 0;
    }
    const bool known = command == "pack" || command == "list" || command == "extract";
    // Checked before the options, so a mistyped command is reported as such, and the last return
    // can only mean extract.
    if (!known) return UsageError("unknown command " + command);
    Options o;
    std::string error;
    if (!ParseOptions(argc, argv, command == "pack", o, error)) return UsageError(error);
    if (command == "pack") return Pack(o);
    if (command == "list") return List(o);
    return Extract(o);
}
