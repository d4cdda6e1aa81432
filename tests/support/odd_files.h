// What may stand at a file's path instead of a regular file, and files far
// larger than any the game makes, for the tests of every path the game reads.
#pragma once

#include <cstdint>
#include <string>

namespace testsupport {

enum class OddKind { kFifo, kFolder, kDeviceLink, kFifoLink, kDanglingLink };
inline constexpr OddKind kOddKinds[] = {OddKind::kFifo, OddKind::kFolder, OddKind::kDeviceLink, OddKind::kFifoLink,
                                        OddKind::kDanglingLink};

const char* Describe(OddKind kind);
// Makes one at path: a FIFO (no writer ever comes), a folder, a link to
// /dev/zero, a link to a FIFO made beside it (path + ".fifo"), or a link to
// nothing (path + ".gone", which is not there).
bool MakeOddFile(OddKind kind, const std::string& path);
// Whether path still holds what MakeOddFile made there (and a link to
// nothing still leads nowhere).
bool IsOddFile(OddKind kind, const std::string& path);

// A sparse file of size bytes that begins with head: it takes no disk room
// beyond head's, however large.
bool MakeSparseFile(const std::string& path, uint64_t size, const std::string& head = {});

}  // namespace testsupport
