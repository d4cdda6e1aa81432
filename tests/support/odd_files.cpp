/*
 * Puts something other than a regular file at a path, then tells whether it is still there. A test
 * calls MakeOddFile, runs the code under test on the path and asks IsOddFile afterwards, so the
 * two switches must agree on each kind and on the names beside it. MakeSparseFile stands apart and
 * makes a regular file of a chosen length.
 */
#include "support/odd_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

const char* Describe(OddKind kind) {
    switch (kind) {
        case OddKind::kFifo: return "a FIFO";
        case OddKind::kFolder: return "a folder";
        case OddKind::kDeviceLink: return "a link to /dev/zero";
        case OddKind::kFifoLink: return "a link to a FIFO";
        case OddKind::kDanglingLink: return "a link to nothing";
    }
    return "?";
}

bool MakeOddFile(OddKind kind, const std::string& path) {
    switch (kind) {
        case OddKind::kFifo: return ::mkfifo(path.c_str(), 0644) == 0;
        case OddKind::kFolder: return ::mkdir(path.c_str(), 0755) == 0;
        case OddKind::kDeviceLink: return ::symlink("/dev/zero", path.c_str()) == 0;
        case OddKind::kFifoLink:
            // The link stores this path as its text, and a relative one would be resolved from the
            // link's own folder, so pass an absolute path.
            return ::mkfifo((path + ".fifo").c_str(), 0644) == 0 && ::symlink((path + ".fifo").c_str(), path.c_str()) == 0;
        case OddKind::kDanglingLink: return ::symlink((path + ".gone").c_str(), path.c_str()) == 0;
    }
    return false;
}

bool IsOddFile(OddKind kind, const std::string& path) {
    struct stat at, to;
    // lstat does not follow links, so a link replaced by a regular file is noticed.
    if (::lstat(path.c_str(), &at) != 0) return false;
    switch (kind) {
        case OddKind::kFifo: return S_ISFIFO(at.st_mode);
        case OddKind::kFolder: return S_ISDIR(at.st_mode);
        case OddKind::kDeviceLink: return S_ISLNK(at.st_mode) && ::stat(path.c_str(), &to) == 0 && S_ISCHR(to.st_mode);
        case OddKind::kFifoLink: return S_ISLNK(at.st_mode) && ::stat(path.c_str(), &to) == 0 && S_ISFIFO(to.st_mode);
        // Writing through the link would have created the .gone file, so finding it there means
        // failure.
        case OddKind::kDanglingLink: return S_ISLNK(at.st_mode) && ::lstat((path + ".gone").c_str(), &to) != 0;
    }
    return false;
}

bool MakeSparseFile(const std::string& path, uint64_t size, const std::string& head) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    bool ok = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
    // A head longer than size lengthens the file: size 4 with a 10-byte head gives 10 bytes.
    if (ok && !head.empty()) ok = ::pwrite(fd, head.data(), head.size(), 0) == static_cast<ssize_t>(head.size());
    return ::close(fd) == 0 && ok;
}

}  // namespace testsupport
