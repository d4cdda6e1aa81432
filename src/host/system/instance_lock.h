// Named locks that tell one running copy of a program from another, standing
// in for named mutexes: lock files in $XDG_RUNTIME_DIR (or a private folder
// of the user's own under the temporary folder), held with flock, so the
// kernel frees them whenever the process ends.
#pragma once

#include <memory>
#include <string>

namespace host {

class InstanceLock {
public:
    // Takes the lock without waiting; null when another holder has it or the
    // lock file cannot be made. problem, when given, is emptied when another
    // holder has it and otherwise tells which folder or file failed and why.
    static std::unique_ptr<InstanceLock> Acquire(const std::string& name, std::string* problem = nullptr);
    // True when someone else holds the lock; the probe is released at once
    // (false when the lock file cannot be had at all).
    static bool IsHeld(const std::string& name);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

private:
    explicit InstanceLock(int fd) : m_fd(fd) {}
    int m_fd;
};

// The folder the lock files live in; empty when no safe folder can be had,
// with the folder and the reason in problem when given.
std::string InstanceLockFolder(std::string* problem = nullptr);

}  // namespace host
