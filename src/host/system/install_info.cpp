/*
 * Finds the install settings file, reads it and turns its key=value lines into the fields of
 * InstallInfo. InstallInfoPath gathers the environment and account values and leaves the choice to
 * InstallInfoPathFrom, which works on its arguments alone. ReadInstallInfo loads that file under a
 * size limit and hands the bytes to ParseInstallInfo, which collects the lines in a map, so their
 * order across keys does not matter, and then checks and stores the values one by one.
 */
#include "host/system/install_info.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <vector>

#include "host/system/files.h"
#include "host/text/encoding.h"

namespace host {
namespace {

bool Shape(const std::string& v, size_t length, char lo, char hi) {
    if (v.size() != length) return false;
    for (char c : v)
        if (c < lo || c > hi) return false;
    return true;
}

bool ParseU32(const std::string& v, uint32_t* out) {
    // Ten digits are at most 9999999999, so n cannot overflow its 64 bits before the range check:
    // 4294967295 passes and 4294967296 does not. Leading zeros count towards the ten.
    if (v.empty() || v.size() > 10) return false;
    uint64_t n = 0;
    for (char c : v) {
        if (c < '0' || c > '9') return false;
        n = n * 10 + static_cast<uint64_t>(c - '0');
    }
    if (n > 0xFFFFFFFFull) return false;
    *out = static_cast<uint32_t>(n);
    return true;
}

}  // namespace

std::string InstallInfoPathFrom(const char* named, const char* configHome, const char* home,
                                const char* accountHome) {
    // A named file is taken as it is, even when relative; an empty name counts as unset.
    if (named && *named) return named;
    // A relative folder would be looked for below the current one, which
    // holds whatever the game was started from.
    auto absolute = [](const char* p) { return p && p[0] == '/'; };
    std::string base;
    if (absolute(configHome))
        base = configHome;
    else if (absolute(home))
        base = std::string(home) + "/.config";
    else if (absolute(accountHome))
        base = std::string(accountHome) + "/.config";
    else
        return {};
    return base + "/torvelun/install.ini";
}

std::string InstallInfoPath() {
    const char* home = std::getenv("HOME");
    std::string account;
    // The password database is asked just when HOME is no absolute path, the same test that
    // InstallInfoPathFrom applies to it.
    if (!home || home[0] != '/') {
        // The home folder of the account, as a login would set HOME.
        std::vector<char> buffer(16384);
        struct passwd entry{};
        struct passwd* found = nullptr;
        if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
            account = found->pw_dir;
    }
    // When no account folder was found, account is empty and fails the absolute test like a null
    // would.
    return InstallInfoPathFrom(std::getenv("TORVELUN_INSTALL_INFO"), std::getenv("XDG_CONFIG_HOME"), home,
                               account.c_str());
}

bool ReadInstallInfo(InstallInfo& out, std::string* problem) {
    auto fail = [&](const std::string& why) {
        if (problem) *problem = why;
        return false;
    };
    std::vector<uint8_t> data;
    const std::string path = InstallInfoPath();
    if (path.empty()) return fail("no home folder: HOME is unset and the account has none");
    ReadError why = ReadError::kNone;
    if (!ReadWholeHostFile(path, data, kInstallInfoLimit, &why)) {
        if (why == ReadError::kTooLarge)
            return fail(path + " is larger than " + std::to_string(kInstallInfoLimit) + " bytes");
        return fail("cannot read " + path);
    }
    return ParseInstallInfo(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), out, problem);
}

bool ParseInstallInfo(std::string_view bytes, InstallInfo& out, std::string* problem) {
    auto fail = [&](const std::string& why) {
        if (problem) *problem = why;
        return false;
    };
    std::map<std::string, std::string> values;
    std::string text(bytes);
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        // Accepts files with CR LF line ends; without this the CR would become part of the value.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        pos = end + 1;
        size_t eq = line.find('=');
        if (eq == std::string::npos || line.empty() || line[0] == '#') continue;
        // The split is at the first "=", so "A=b=c" gives A the value "b=c". Spaces are kept on
        // both sides, and a key written as "A " is not found as "A".
        values.emplace(line.substr(0, eq), line.substr(eq + 1));  // the first occurrence counts
    }

    auto get = [&](const char* name, std::string* cp932) {
        auto it = values.find(name);
        if (it == values.end()) return fail(std::string(name) + " is missing");
        std::string sj, back;
        // Converting back catches characters that CP932 maps to a different one: such a value
        // would silently name another file.
        if (!Utf8ToCp932(it->second, sj) || !Cp932ToUtf8(sj, back) || back != it->second)
            return fail(std::string(name) + " has no CP932 form");
        // The limit counts CP932 bytes, not characters, so a double-byte character takes two of
        // the 259 allowed.
        if (sj.size() >= 260) return fail(std::string(name) + " is 260 bytes or more");
        *cp932 = sj;
        return true;
    };

    std::string v;
    if (!get("INSTALL_PATH", &v)) return false;
    // Cp932EndsWithChar is used rather than a look at the last byte, which may be the trail byte
    // of a double-byte character. Adding the separator can break the limit: a path of 259 bytes
    // passes get, grows to 260 and is refused here.
    if (!Cp932EndsWithChar(v, '\\') && !Cp932EndsWithChar(v, '/')) {
        v += '\\';
        if (v.size() >= 260) return fail("INSTALL_PATH is 260 bytes or more");
    }
    out.installPath = v;
    if (!get("PICT_ARC", &out.pictArc) || !get("SCRIPT_ARC", &out.scriptArc) || !get("BGM_ARC", &out.bgmArc) ||
        !get("VOICE_ARC", &out.voiceArc) || !get("SE_ARC", &out.seArc))
        return false;
    if (!get("INSTALL_TYPE", &v)) return false;
    if (!ParseU32(v, &out.installType)) return fail("INSTALL_TYPE is not a number from 0 to 4294967295");
    if (!get("MEDIA_TYPE", &out.mediaType)) return false;

    // The keys are optional: a missing one leaves its field in out as the caller had it, while one
    // that is present must have the exact length and letter range. "abcd" fits KIDOKU_KEY, but
    // "abcde" or "ABCD" makes the whole parse fail.
    struct Key {
        const char* name;
        std::string* dst;
        size_t length;
        char lo, hi;
    } keys[] = {{"ARCHIVE_KEY", &out.archiveKey, 8, 'A', 'Z'},
                {"SAVE_KEY", &out.saveKey, 8, 'a', 'z'},
                {"KIDOKU_KEY", &out.kidokuKey, 4, 'a', 'z'}};
    for (const Key& k : keys) {
        auto it = values.find(k.name);
        if (it == values.end()) continue;
        if (!Shape(it->second, k.length, k.lo, k.hi)) return fail(std::string(k.name) + " has the wrong form");
        *k.dst = it->second;
    }
    return true;
}

}  // namespace host
