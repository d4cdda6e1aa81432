/*
 * Turns formatted text into log records. PrintInt goes through Printf and Printf through Write,
 * which holds the lock while it stores the message, reads the time and sends the output, so
 * records from two threads do not interleave.
 */
#include "platform/app/error_log.h"

#include <cstdarg>
#include <cstdio>

#include "host/system/files.h"
#include "host/system/system.h"
#include "host/text/encoding.h"

CErrorLog::CErrorLog() : CErrorLog("errorlog.txt") {}

CErrorLog::CErrorLog(const char* fileName) : m_nMode(0), m_strLogFile(fileName ? fileName : "") {}

CErrorLog::~CErrorLog() = default;

int CErrorLog::Printf(const char* format, ...) {
    char buffer[512];
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // A negative result means formatting failed, so an empty message is logged rather than
    // whatever the buffer holds.
    if (n < 0) buffer[0] = '\0';
    std::string text(buffer);
    if (n >= static_cast<int>(sizeof buffer)) {
        // vsnprintf cut at a byte; never leave half of a double-byte character.
        size_t i = 0;
        // Steps by whole characters: of 511 bytes kept, a lead byte at index 510 would need 512,
        // so the text is cut to 510.
        while (i < text.size()) {
            size_t w = host::IsLeadByte(text[i]) ? 2 : 1;
            if (i + w > text.size()) break;
            i += w;
        }
        text.resize(i);
    }
    return Write(text);
}

int CErrorLog::PrintInt(int value) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%d", value);
    return Printf("%s", buffer);
}

std::string CErrorLog::FormLine(int month, int day, int year, int hour, int minute, int second,
                                const std::string& message) {
    char prefix[64];
    std::snprintf(prefix, sizeof prefix, "%02d/%02d/%02d %02d:%02d:%02d : ", month % 100, day % 100, year % 100,
                  hour % 100, minute % 100, second % 100);
    std::string line(prefix);
    // With two-digit fields the prefix takes 20 bytes, which leaves 255 - 20 - 1 = 234 for the
    // message.
    const size_t room = 255 - line.size() - 1;  // the final "\n" fits too
    line.append(message, 0, host::Cp932FitLength(message, room));
    line += '\n';
    return line;
}

int CErrorLog::Write(const std::string& message) {
    std::lock_guard<std::mutex> lock(m_Lock);
    // Kept whole; only the file's line is shortened.
    m_strLast = message;
    host::LocalTime t = host::GetLocalTime();
    std::string line = FormLine(t.month, t.day, t.year, t.hour, t.minute, t.second, message);
    host::DiagLine(message);
    if (m_nMode == 1) host::AppendToFile(m_strLogFile, line.data(), line.size());
    return 0;
}

int CErrorLog::SetMode(int mode) {
    std::lock_guard<std::mutex> lock(m_Lock);
    m_nMode = mode;
    return 0;
}

std::string CErrorLog::GetLastMessage() {
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_strLast;
}
