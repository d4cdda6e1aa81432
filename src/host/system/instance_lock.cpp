#include "host/system/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace host {
namespace {

int OpenLockFile(const std::string& name) {
    std::string folder = InstanceLockFolder();
    if (folder.empty()) return -1;
    std::string path = folder + "/" + name + ".lock";
    return ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
}

}  // namespace

std::string InstanceLockFolder() {
    if (const char* r = std::getenv("XDG_RUNTIME_DIR"); r && *r) {
        struct stat st;
        if (::stat(r, &st) == 0 && S_ISDIR(st.st_mode)) return r;
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/torvelun-" + std::to_string(::getuid());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
    struct stat st;
    // Someone else's folder, or a link planted in our name, is not ours to use.
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 077) != 0)
        return {};
    return folder;
}

std::unique_ptr<InstanceLock> InstanceLock::Acquire(const std::string& name) {
    int fd = OpenLockFile(name);
    if (fd < 0) return nullptr;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<InstanceLock>(new InstanceLock(fd));
}

bool InstanceLock::IsHeld(const std::string& name) {
    int fd = OpenLockFile(name);
    if (fd < 0) return false;
    bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);  // closing releases the probe's own lock
    return held;
}

InstanceLock::~InstanceLock() {
    if (m_fd >= 0) ::close(m_fd);
}

}  // namespace host
