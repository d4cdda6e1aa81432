// The built-in defaults of the three scramble keys: the archive index key, the
// save-body key and the read-flag name key. The install information may set
// others of the same shape (ARCHIVE_KEY, SAVE_KEY, KIDOKU_KEY).
#pragma once

inline constexpr char kDefaultArchiveKey[] = "QMVRTLZE";  // eight upper-case letters
inline constexpr char kDefaultSaveKey[] = "hbqnsxwd";     // eight lower-case letters
inline constexpr char kDefaultKidokuKey[] = "gpvk";       // four lower-case letters
