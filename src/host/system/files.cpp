#include "host/system/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "host/text/encoding.h"

namespace host {
namespace {

bool Exists(const std::string& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0;
}

bool EqualsFolded(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Resolves each missing component by a case-insensitive match in its folder.
std::string ResolveCase(const std::string& path) {
    if (path.empty() || Exists(path)) return path;
    std::string out;
    size_t i = 0;
    if (path[0] == '/') {
        out = "/";
        i = 1;
    }
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        std::string comp = path.substr(i, j - i);
        if (!comp.empty()) {
            std::string candidate = out + comp;
            if (!Exists(candidate)) {
                std::string folder = out.empty() ? "." : out;
                if (DIR* d = ::opendir(folder.c_str())) {
                    while (dirent* e = ::readdir(d)) {
                        if (EqualsFolded(e->d_name, comp)) {
                            candidate = out + e->d_name;
                            break;
                        }
                    }
                    ::closedir(d);
                }
            }
            out = candidate;
        }
        if (j < path.size()) out += '/';
        i = j + 1;
    }
    return out;
}

// Turns "/" into "\" wherever it is a character of its own.
std::string ToBackslashes(const std::string& sj) {
    std::string out;
    for (size_t i = 0; i < sj.size(); ++i) {
        if (IsLeadByte(sj[i]) && i + 1 < sj.size()) {
            out += sj[i];
            out += sj[++i];
        } else {
            out += sj[i] == '/' ? '\\' : sj[i];
        }
    }
    return out;
}

std::string FolderOf(const std::string& hostPath) {
    size_t s = hostPath.rfind('/');
    if (s == std::string::npos) return ".";
    if (s == 0) return "/";
    return hostPath.substr(0, s);
}

std::string BaseName(const std::string& hostPath) {
    size_t s = hostPath.rfind('/');
    return s == std::string::npos ? hostPath : hostPath.substr(s + 1);
}

// Makes what a rename or a new entry changed in the folder durable; a
// file system that cannot sync a folder has nothing more to do.
void SyncFolder(const std::string& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

constexpr char kTempMark[] = ".tmp";
constexpr size_t kTempMarkSize = sizeof kTempMark - 1;
constexpr size_t kTempSuffix = 6;  // mkstemp's XXXXXX

// The target's name within a name the writer gives its temporary files:
// "." + the target's name + ".tmp" + mkstemp's six letters and digits. False
// for any other name.
bool TemporaryTarget(const std::string& name, std::string* target) {
    if (name.size() < 2 + kTempMarkSize + kTempSuffix || name[0] != '.') return false;
    const size_t suffix = name.size() - kTempSuffix;
    if (name.compare(suffix - kTempMarkSize, kTempMarkSize, kTempMark) != 0) return false;
    for (size_t i = suffix; i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    }
    *target = name.substr(1, suffix - kTempMarkSize - 1);
    return true;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether the name still stands for the file open at fd.
bool NamesFile(const char* path, int fd) {
    struct stat named, open;
    return ::lstat(path, &named) == 0 && ::fstat(fd, &open) == 0 && SameFile(named, open);
}

// Removes a temporary that no writer holds: a writer keeps its temporary
// locked until the rename, and a writer that died has let its lock go. The
// name is removed only under the lock and while it still names the locked
// file. Never a link, a folder or another user's file.
void RemoveUnheldTemporary(const std::string& path) {
    // What is no regular file of this user is not even opened (opening a
    // device may do something).
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::getuid()) return;
    // A temporary takes its target's mode before its rename, and its owner
    // may not read one of a write-only target: it is opened for writing to
    // be locked, which changes nothing in it.
    constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = ::open(path.c_str(), O_RDONLY | kFlags);
    if (fd < 0 && errno == EACCES) fd = ::open(path.c_str(), O_WRONLY | kFlags);
    if (fd < 0) return;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid() &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 && NamesFile(path.c_str(), fd))
        ::unlink(path.c_str());
    ::close(fd);
}

// Temporary files of earlier writes that never reached their rename (the
// program was killed or the machine stopped in between), of the targets
// `ours` accepts.
template <typename Ours>
void RemoveStaleTemporaries(const std::string& folder, Ours ours) {
    DIR* d = ::opendir(folder.c_str());
    if (!d) return;
    std::vector<std::string> stale;
    while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        std::string target;
        if (TemporaryTarget(name, &target) && ours(target)) stale.push_back(name);
    }
    ::closedir(d);
    for (const std::string& name : stale) RemoveUnheldTemporary(folder + "/" + name);
}

// Makes a locked temporary file from the template (mkstemp's form). A sweep
// may find the file between its making and its locking and remove it: then
// another one is made.
int MakeLockedTemporary(const std::string& pattern, std::vector<char>* name) {
    for (int attempt = 0; attempt < 4; ++attempt) {
        name->assign(pattern.begin(), pattern.end());
        name->push_back('\0');
        const int fd = ::mkostemp(name->data(), O_CLOEXEC);
        if (fd < 0) return -1;
        const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (locked && NamesFile(name->data(), fd)) return fd;
        if (!locked && NamesFile(name->data(), fd)) ::unlink(name->data());
        ::close(fd);
    }
    return -1;
}

}  // namespace

bool ToHostPath(std::string_view gamePath, std::string& hostPath) {
    std::string slashed;
    slashed.reserve(gamePath.size());
    for (size_t i = 0; i < gamePath.size(); ++i) {
        char c = gamePath[i];
        if (IsLeadByte(c) && i + 1 < gamePath.size()) {
            slashed += c;
            slashed += gamePath[++i];
        } else {
            slashed += (c == '\\') ? '/' : c;
        }
    }
    std::string utf8;
    if (!Cp932ToUtf8(slashed, utf8)) return false;
    hostPath = ResolveCase(utf8);
    return true;
}

InputFile::~InputFile() { Close(); }

bool InputFile::Open(std::string_view gamePath) {
    std::string hp;
    if (!ToHostPath(gamePath, hp)) return false;
    return OpenHost(hp);
}

bool InputFile::OpenHost(const std::string& hostPath) {
    Close();
    // What is not a regular file is not even opened: opening a FIFO waits for
    // a writer, and opening some devices does something.
    struct stat st;
    if (::stat(hostPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    // The path may stand for something else by the time it is opened: the
    // open does not wait, and the type is checked again on what was opened.
    const int fd = ::open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    std::FILE* f = ::fdopen(fd, "rb");
    if (!f) {
        ::close(fd);
        return false;
    }
    m_file = f;
    m_size = static_cast<uint64_t>(st.st_size);
    return true;
}

bool InputFile::Seek(uint64_t offset) {
    if (!m_file || offset > static_cast<uint64_t>(LONG_MAX)) return false;
    return ::fseeko(m_file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

size_t InputFile::Read(void* buffer, size_t size) {
    if (!m_file || size == 0) return 0;
    return std::fread(buffer, 1, size, m_file);
}

void InputFile::Close() {
    if (m_file) std::fclose(m_file);
    m_file = nullptr;
    m_size = 0;
}

bool ReadWholeHostFile(const std::string& hostPath, std::vector<uint8_t>& out, uint64_t limit, ReadError* why) {
    auto fail = [why](ReadError e) {
        if (why) *why = e;
        return false;
    };
    InputFile f;
    if (!f.OpenHost(hostPath)) return fail(ReadError::kCannotOpen);
    // Only the size the file had when opened is read: one that grows
    // meanwhile cannot take more.
    const uint64_t size = f.Size();
    if (size > limit || size > std::vector<uint8_t>().max_size()) return fail(ReadError::kTooLarge);
    std::vector<uint8_t> data;
    try {
        data.resize(static_cast<size_t>(size));
    } catch (...) {
        return fail(ReadError::kNoMemory);
    }
    if (f.Read(data.data(), data.size()) != data.size()) return fail(ReadError::kCutShort);
    out = std::move(data);
    if (why) *why = ReadError::kNone;
    return true;
}

bool ReadWholeHostFile(const std::string& hostPath, std::vector<uint8_t>& out) {
    return ReadWholeHostFile(hostPath, out, UINT64_MAX);
}

bool ReadWholeFile(std::string_view gamePath, std::vector<uint8_t>& out, uint64_t limit, ReadError* why) {
    std::string hp;
    if (!ToHostPath(gamePath, hp)) {
        if (why) *why = ReadError::kCannotOpen;
        return false;
    }
    return ReadWholeHostFile(hp, out, limit, why);
}

bool WriteWholeHostFile(const std::string& hostPath, const void* data, size_t size) {
    // An existing target that may not be written stays as it is, as an
    // in-place open for writing would have failed; so does anything that is
    // not a regular file (nor a link to one): it is not the game's to replace,
    // and its mode is no file's mode.
    mode_t mode = 0644;
    struct stat st;
    if (::lstat(hostPath.c_str(), &st) == 0) {
        if (::stat(hostPath.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::access(hostPath.c_str(), W_OK) != 0)
            return false;
        mode = st.st_mode & 07777;
    }
    // ".File1.sav.tmpXXXXXX": named after its target, so that the leftovers of
    // a write that never finished are known and removed by the next one.
    const std::string folder = FolderOf(hostPath);
    const std::string base = BaseName(hostPath);
    RemoveStaleTemporaries(folder, [&base](const std::string& target) { return target == base; });
    std::vector<char> name;
    const int fd = MakeLockedTemporary(folder + "/." + base + kTempMark + "XXXXXX", &name);
    if (fd < 0) return false;
    // mkstemp's mode is 0600 less the umask; one that takes the owner's bits
    // would leave, were the program killed while it writes, a temporary that
    // no later sweep could open to find it unheld.
    bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    const char* p = static_cast<const char*>(data);
    size_t left = size;
    while (ok && left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    if (ok && ::fchmod(fd, mode) != 0) ok = false;
    if (ok && ::fsync(fd) != 0) ok = false;
    // The lock (and so the descriptor) is held until the temporary has its
    // final name. After the sync, closing has nothing left to report.
    if (ok && ::rename(name.data(), hostPath.c_str()) != 0) ok = false;
    if (!ok) ::unlink(name.data());
    ::close(fd);
    if (!ok) return false;
    // Until the folder is synced, a power cut may bring back the old name.
    SyncFolder(folder);
    return true;
}

void RemoveStaleTemporaryFiles(std::string_view gameFolder, const std::vector<std::string>& targets) {
    std::string hp;
    if (!ToHostPath(gameFolder, hp)) return;
    while (hp.size() > 1 && hp.back() == '/') hp.pop_back();
    RemoveStaleTemporaries(hp, [&targets](const std::string& target) {
        for (const std::string& t : targets)
            if (EqualsFolded(t, target)) return true;
        return false;
    });
}

bool WriteWholeFile(std::string_view gamePath, const void* data, size_t size) {
    std::string hp;
    return ToHostPath(gamePath, hp) && WriteWholeHostFile(hp, data, size);
}

bool AppendToFile(std::string_view gamePath, const void* data, size_t size) {
    std::string hp;
    if (!ToHostPath(gamePath, hp)) return false;
    std::FILE* f = std::fopen(hp.c_str(), "a");
    if (!f) return false;
    bool ok = std::fwrite(data, 1, size, f) == size;
    if (std::fclose(f) != 0) ok = false;
    return ok;
}

bool CreateFolder(std::string_view gamePath) {
    std::string hp;
    if (!ToHostPath(gamePath, hp)) return false;
    while (hp.size() > 1 && hp.back() == '/') hp.pop_back();
    if (::mkdir(hp.c_str(), 0755) == 0) {
        SyncFolder(FolderOf(hp));
        return true;
    }
    struct stat st;
    return errno == EEXIST && ::stat(hp.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileExists(std::string_view gamePath) {
    std::string hp;
    return ToHostPath(gamePath, hp) && Exists(hp);
}

bool RemoveFile(std::string_view gamePath) {
    std::string hp;
    return ToHostPath(gamePath, hp) && ::unlink(hp.c_str()) == 0;
}

bool GetCurrentFolder(std::string& cp932) {
    std::vector<char> buf(4096);
    while (!::getcwd(buf.data(), buf.size())) {
        if (errno != ERANGE) return false;
        buf.resize(buf.size() * 2);
    }
    std::string sj;
    if (!Utf8ToCp932(buf.data(), sj)) return false;
    cp932 = ToBackslashes(sj);
    return true;
}

std::string GetProgramFolder() {
    std::vector<char> buf(4096);
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    std::string utf8 = n > 0 ? std::string(buf.data(), static_cast<size_t>(n)) : std::string(".");
    size_t s = utf8.rfind('/');
    utf8 = s == std::string::npos ? std::string(".") : utf8.substr(0, s);
    std::string sj;
    if (!Utf8ToCp932(utf8, sj)) sj.assign(1, '.');
    std::string out = ToBackslashes(sj);
    if (!Cp932EndsWithChar(out, '\\')) out += '\\';
    return out;
}

}  // namespace host
