/*
 * Judges whether a movie name stays inside the movie folder and opens regular files without
 * waiting. MovieNameInFolder checks the name as text first, then converts folder and name to host
 * paths, resolves the links in both, compares the results and finally tries the file through
 * OpenRegular. A refusal leaves its reason in why.
 */
#include "host/movie/movie_parts.h"

#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "host/system/files.h"
#include "host/text/encoding.h"

namespace host {

int OpenRegular(const std::string& hostPath) {
    // O_NONBLOCK keeps open from waiting on a FIFO without a writer. The type is checked on the
    // descriptor, so it holds for what was really opened, and the flag is cleared afterwards.
    const int fd = open(hostPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

bool IsReadableRegularFile(const std::string& hostPath) {
    const int fd = OpenRegular(hostPath);
    if (fd < 0) return false;
    close(fd);
    return true;
}

namespace {

// Whether the name's ".." components ever climb above where it starts, read
// before anything of the file system is touched.
bool ClimbsOut(const std::string& name) {
    // "a\..\b" goes 1, 0, 1 and passes; "a\..\..\b" goes 1, 0, -1 and is refused at the second
    // "..".
    int depth = 0;
    std::string part;
    auto endPart = [&] {
        if (part == "..")
            --depth;
        else if (!part.empty() && part != ".")
            ++depth;
        part.clear();
        return depth < 0;
    };
    for (size_t i = 0; i < name.size(); ++i) {
        // A trail byte can have the value of "\", so a double-byte character is copied whole and
        // does not end a component.
        if (IsLeadByte(name[i]) && i + 1 < name.size()) {
            part += name[i];
            part += name[++i];
        } else if (name[i] == '\\' || name[i] == '/') {
            if (endPart()) return true;
        } else {
            part += name[i];
        }
    }
    return endPart();
}

}  // namespace

bool MovieNameInFolder(const std::string& folder, const std::string& name, std::string& why) {
    if (!name.empty() && (name[0] == '\\' || name[0] == '/')) {
        why = "an absolute name";
        return false;
    }
    // No CP932 trail byte is a colon.
    if (name.find(':') != std::string::npos) {
        why = "a drive or device name";
        return false;
    }
    if (ClimbsOut(name)) {
        why = "outside the movie folder";
        return false;
    }
    std::string hostFolder, hostFile;
    // The two are joined as they stand, so folder must already end in a separator.
    if (!ToHostPath(folder, hostFolder) || !ToHostPath(folder + name, hostFile)) {
        why = "a name with no file name form";
        return false;
    }
    char resolved[PATH_MAX];
    if (!realpath(hostFolder.c_str(), resolved)) {
        why = "no movie folder";
        return false;
    }
    std::string inside(resolved);
    // With the closing "/", a folder "/g/mov" does not accept "/g/movies/a". The root already ends
    // in one.
    if (inside.empty() || inside.back() != '/') inside += '/';
    if (!realpath(hostFile.c_str(), resolved)) {
        why = "not found";
        return false;
    }
    if (std::strncmp(resolved, inside.c_str(), inside.size()) != 0) {
        why = "outside the movie folder";
        return false;
    }
    if (!IsReadableRegularFile(resolved)) {
        why = "not a regular file that can be read";
        return false;
    }
    return true;
}

}  // namespace host
