#include "host/system/files.h"

#include <dirent.h>
#include <fcntl.h>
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
constexpr size_t kTempSuffix = 6;  // mkstemp's XXXXXX

// Whether a name is one the writer gives its temporary files:
// "." + the target's name + ".tmp" + mkstemp's six letters and digits.
bool IsTemporaryName(const std::string& name) {
    constexpr size_t mark = sizeof kTempMark - 1;
    if (name.size() < 2 + mark + kTempSuffix || name[0] != '.') return false;
    const size_t suffix = name.size() - kTempSuffix;
    if (name.compare(suffix - mark, mark, kTempMark) != 0) return false;
    for (size_t i = suffix; i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
    }
    return true;
}

// Temporary files of earlier writes that never reached their rename (the
// program was killed or the machine stopped in between): those of one target
// (its prefix), or all of them (an empty prefix). Only regular files of this
// user go; a link is never followed.
void RemoveStaleTemporaries(const std::string& folder, const std::string& prefix) {
    DIR* d = ::opendir(folder.c_str());
    if (!d) return;
    std::vector<std::string> stale;
    while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (!IsTemporaryName(name)) continue;
        if (prefix.empty() || (name.size() == prefix.size() + kTempSuffix && name.compare(0, prefix.size(), prefix) == 0))
            stale.push_back(name);
    }
    ::closedir(d);
    for (const std::string& name : stale) {
        const std::string path = folder + "/" + name;
        struct stat st;
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid())
            ::unlink(path.c_str());
    }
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
    std::FILE* f = std::fopen(hostPath.c_str(), "rb");
    if (!f) return false;
    struct stat st;
    if (::fstat(::fileno(f), &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fclose(f);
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

bool ReadWholeHostFile(const std::string& hostPath, std::vector<uint8_t>& out) {
    InputFile f;
    if (!f.OpenHost(hostPath)) return false;
    std::vector<uint8_t> data;
    try {
        data.resize(static_cast<size_t>(f.Size()));
    } catch (...) {
        return false;
    }
    if (f.Read(data.data(), data.size()) != data.size()) return false;
    out = std::move(data);
    return true;
}

bool ReadWholeFile(std::string_view gamePath, std::vector<uint8_t>& out) {
    std::string hp;
    return ToHostPath(gamePath, hp) && ReadWholeHostFile(hp, out);
}

bool WriteWholeHostFile(const std::string& hostPath, const void* data, size_t size) {
    // An existing target that may not be written stays as it is, as an
    // in-place open for writing would have failed.
    if (Exists(hostPath) && ::access(hostPath.c_str(), W_OK) != 0) return false;
    // ".File1.sav.tmpXXXXXX": named after its target, so that the leftovers of
    // a write that never finished are known and removed by the next one.
    const std::string folder = FolderOf(hostPath);
    const std::string prefix = "." + BaseName(hostPath) + kTempMark;
    RemoveStaleTemporaries(folder, prefix);
    std::string tmp = folder + "/" + prefix + "XXXXXX";
    std::vector<char> name(tmp.begin(), tmp.end());
    name.push_back('\0');
    int fd = ::mkstemp(name.data());
    if (fd < 0) return false;
    bool ok = true;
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
    struct stat st;
    mode_t mode = 0644;
    if (::stat(hostPath.c_str(), &st) == 0) mode = st.st_mode & 07777;
    if (ok && ::fchmod(fd, mode) != 0) ok = false;
    if (ok && ::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    if (ok && ::rename(name.data(), hostPath.c_str()) != 0) ok = false;
    if (!ok) {
        ::unlink(name.data());
        return false;
    }
    // Until the folder is synced, a power cut may bring back the old name.
    SyncFolder(folder);
    return true;
}

void RemoveStaleTemporaryFiles(std::string_view gameFolder) {
    std::string hp;
    if (!ToHostPath(gameFolder, hp)) return;
    while (hp.size() > 1 && hp.back() == '/') hp.pop_back();
    RemoveStaleTemporaries(hp, std::string());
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
