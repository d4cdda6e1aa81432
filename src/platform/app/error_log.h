// The engine's diagnostic log: keeps the last message, and appends a dated
// line to its file only while its mode is 1. Every line also goes to the
// host's diagnostic output, so a player starting the game from a terminal
// sees why something was refused.
#pragma once

#include <mutex>
#include <string>

class CErrorLog {
public:
    CErrorLog();
    explicit CErrorLog(const char* fileName);
    virtual ~CErrorLog();

    virtual int Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    virtual int PrintInt(int value);
    virtual int Write(const std::string& message);
    virtual int SetMode(int mode);
    virtual std::string GetLastMessage();

    // The line as Write forms it for the given date and time parts; at most 255
    // bytes, the message cut at a whole CP932 character when it does not fit.
    static std::string FormLine(int month, int day, int year, int hour, int minute, int second,
                                const std::string& message);

private:
    // Taken on the window and timer threads; while it is held only the local
    // time's and the diagnostic line's locks are taken, both leaves.
    std::mutex m_Lock;
    int m_nMode;
    std::string m_strLast;
    std::string m_strLogFile;
};

// The system's log ("errorlog.txt") and the second one ("sentaku.txt").
extern CErrorLog g_ErrorLog;
extern CErrorLog g_SentakuLog;
