/*
 * Lets one process at a time hold a named lock, using flock on a file in a folder of the user's
 * own. InstanceLockFolder picks and checks the folder, and OpenLockFile opens or creates the file
 * there for both Acquire and IsHeld. The lock lives as long as the descriptor in InstanceLock, so
 * the kernel also drops it when the process dies; a lock file left on disk means nothing by
 * itself.
 */
#include "host/system/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace host {
namespace {

std::string Reason(const std::string& what, int error) { return what + ": " + std::strerror(error); }

// -1 with the reason in problem when the lock file cannot be had.
int OpenLockFile(const std::string& name, std::string* problem) {
    std::string folder = InstanceLockFolder(problem);
    if (folder.empty()) return -1;
    std::string path = folder + "/" + name + ".lock";
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && problem) *problem = Reason(path, errno);
    return fd;
}

}  // namespace

std::string InstanceLockFolder(std::string* problem) {
    if (const char* r = std::getenv("XDG_RUNTIME_DIR"); r && *r) {
        struct stat st;
        if (::stat(r, &st) == 0 && S_ISDIR(st.st_mode)) return r;
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/torvelun-" + std::to_string(::getuid());
    // An existing folder is no failure yet; the checks below decide whether it can be used.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        if (problem) *problem = Reason(folder, errno);
        return {};
    }
    struct stat st;
    // lstat looks at a link itself, not its target. As for the mode, 0750 & 077 leaves 050 and is
    // refused, while 0700 leaves 0.
    if (::lstat(folder.c_str(), &st) != 0) {
        if (problem) *problem = Reason(folder, errno);
        return {};
    }
    // Someone else's folder, or a link planted in our name, is not ours to use.
    const char* why = !S_ISDIR(st.st_mode)         ? "not a folder"
                      : st.st_uid != ::getuid()    ? "owned by another user"
                      : (st.st_mode & 077) != 0    ? "open to other users"
                                                   : nullptr;
    if (why) {
        if (problem) *problem = folder + ": " + why;
        return {};
    }
    return folder;
}

std::unique_ptr<InstanceLock> InstanceLock::Acquire(const std::string& name, std::string* problem) {
    // Clearing it first lets the caller tell the cases apart: null with an empty problem means
    // that the lock is held elsewhere.
    if (problem) problem->clear();
    int fd = OpenLockFile(name, problem);
    if (fd < 0) return nullptr;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // Saved at once, since close may change errno.
        const int error = errno;
        ::close(fd);
        if (error != EWOULDBLOCK && problem) *problem = Reason(name + ".lock", error);
        return nullptr;
    }
    return std::unique_ptr<InstanceLock>(new InstanceLock(fd));
}

bool InstanceLock::IsHeld(const std::string& name) {
    int fd = OpenLockFile(name, nullptr);
    if (fd < 0) return false;
    // flock belongs to the open file, so this separate open also sees a lock held by this same
    // process.
    bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);  // closing releases the probe's own lock
    return held;
}

InstanceLock::~InstanceLock() {
    if (m_fd >= 0) ::close(m_fd);
}

}  // namespace host
