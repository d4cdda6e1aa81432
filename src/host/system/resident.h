// The resident pages of shared libraries that stay loaded after their last
// user let go: a library that asks never to be unloaded, or that a unique
// symbol holds, keeps the pages it touched in the resident set for the rest
// of the run although nothing calls it again.
#pragma once

#include <cstddef>
#include <set>
#include <string>

namespace host {

// The names of the shared libraries loaded now, as the loader knows them.
std::set<std::string> LoadedLibraries();

// For each shared library loaded now whose name is not in kept, drops from
// the resident set the pages of its read-only segments that still hold just
// what the file holds; touched again, they come back from the file. What the
// loader or the library wrote stays, and so does every page of its writable
// segments. The libraries are held loaded meanwhile. Returns the bytes given
// back (none where the kernel tells nothing of the pages).
size_t ReleaseLibraryPagesNotIn(const std::set<std::string>& kept);

}  // namespace host
