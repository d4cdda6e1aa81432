// Files in the game's own path form: CP932 text with "\" separators, turned
// into host file names only here. Writes go through a temporary file in the
// target's folder and a rename, so a failed write never harms the old file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// Converts a game path to a host file name: "\" becomes "/" where it is not the
// trail byte of a double-byte character, CP932 becomes UTF-8, and a component
// that does not exist as written is matched without regard to ASCII case.
// False when the path cannot be converted.
bool ToHostPath(std::string_view gamePath, std::string& hostPath);

// A regular file opened for reading. Anything else at the path (a folder, a
// device, a FIFO, a socket, or a link to one of them) does not open, and
// opening never waits: a FIFO without a writer is refused at once.
class InputFile {
public:
    InputFile() = default;
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    bool Open(std::string_view gamePath);
    bool OpenHost(const std::string& hostPath);
    bool IsOpen() const { return m_file != nullptr; }
    uint64_t Size() const { return m_size; }
    bool Seek(uint64_t offset);
    // Reads up to size bytes; returns the count read.
    size_t Read(void* buffer, size_t size);
    void Close();

private:
    std::FILE* m_file = nullptr;
    uint64_t m_size = 0;
};

// Why a whole-file read gave nothing.
enum class ReadError { kNone, kCannotOpen, kTooLarge, kCutShort, kNoMemory };

// Reads a whole regular file of at most limit bytes. A larger one is refused
// before anything is allocated (kTooLarge), so that a hostile file costs no
// more memory than the limit allows.
bool ReadWholeFile(std::string_view gamePath, std::vector<uint8_t>& out, uint64_t limit, ReadError* why = nullptr);
bool ReadWholeHostFile(const std::string& hostPath, std::vector<uint8_t>& out, uint64_t limit,
                       ReadError* why = nullptr);
// Without a bound: only for files of the programs' own making (the tools, the
// tests); what the game reads always has its limit.
bool ReadWholeHostFile(const std::string& hostPath, std::vector<uint8_t>& out);

// Writes the whole file through a temporary file (".NAME.tmpXXXXXX" beside
// it, after removing the ones an unfinished earlier write of NAME left), then
// renames it and syncs the folder. The temporary is locked (flock) from its
// making to its rename, so that no sweep removes it while it is written.
// Fails, changing nothing, when the target exists and is not a writable
// regular file (a folder, a device, a FIFO, or a link to one stays as it is),
// when the folder is not writable, or when any write, the sync or the rename
// fails.
bool WriteWholeFile(std::string_view gamePath, const void* data, size_t size);
bool WriteWholeHostFile(const std::string& hostPath, const void* data, size_t size);

// Removes from the folder the temporary files that unfinished writes of the
// named targets left (names of exactly the form above for one of targets,
// compared without regard to ASCII case; regular files of this user that no
// writer holds locked). Temporaries of other files stay.
void RemoveStaleTemporaryFiles(std::string_view gameFolder, const std::vector<std::string>& targets);

// Appends bytes to a file, creating it when missing (the log's way of writing).
bool AppendToFile(std::string_view gamePath, const void* data, size_t size);

// Creates a folder (syncing its parent, so that the new entry lasts); one
// that already exists is no error.
bool CreateFolder(std::string_view gamePath);
bool FileExists(std::string_view gamePath);
bool RemoveFile(std::string_view gamePath);

// The process's working folder in game form: CP932, "\" separators. False when
// the folder's name has no CP932 form.
bool GetCurrentFolder(std::string& cp932);
// The folder of the running program in game form, ending in "\".
std::string GetProgramFolder();

}  // namespace host
