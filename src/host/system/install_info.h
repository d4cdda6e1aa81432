// Where the game is installed: a UTF-8 key=value file standing in for the
// registry key the installer wrote. $TORVELUN_INSTALL_INFO names it, else
// $XDG_CONFIG_HOME/torvelun/install.ini (~/.config when unset; the home
// folder is $HOME, else the account's in the password database).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace host {

struct InstallInfo {
    // CP932, as the game uses them; the install path ends in a separator.
    std::string installPath;
    std::string pictArc, scriptArc, bgmArc, voiceArc, seArc;
    uint32_t installType = 0;
    std::string mediaType;
    // The scramble keys; empty when the file does not set them.
    std::string archiveKey, saveKey, kidokuKey;
};

// The most install.ini may hold. Its eleven values are each under 260 bytes
// (some 3 KiB with their names); the rest is room for comments and for
// hand-edited lines. A larger file is refused unread.
inline constexpr uint64_t kInstallInfoLimit = 64 * 1024;

// Empty when no home folder is known: never a path below the current folder.
std::string InstallInfoPath();
// The same rule for the given values (null when unset): the named file, else
// below the first absolute one of the configuration folder, the home folder
// and the account's home folder.
std::string InstallInfoPathFrom(const char* named, const char* configHome, const char* home, const char* accountHome);

// Reads the file. False when it is missing, unreadable, not a regular file or
// larger than kInstallInfoLimit, a required value is
// missing, does not convert to CP932 and back unchanged, is 260 bytes or more,
// INSTALL_TYPE is not a decimal number within 32 bits, or a key has another
// shape than its default's. Values read before the failing one stay in out;
// problem says what failed (for the log).
bool ReadInstallInfo(InstallInfo& out, std::string* problem);
// The same for the file's bytes.
bool ParseInstallInfo(std::string_view bytes, InstallInfo& out, std::string* problem);

}  // namespace host
