/*
 * Plays a sequence of full-screen pictures against the clock. LoadDefinitions must fill the table
 * before Start can find a name in it; Start then loads the whole sequence, shows the first picture
 * and lists the task. EventProc compares the time since the cycle began with the current frame's
 * time and moves on by at most one frame a call. The last repeat, a skip or an empty frame list
 * leads to Finish, which frees the pictures and wakes the waiter.
 */
#include "effects/instant_change_effect.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "game/game_app.h"
#include "game/scene/game_main.h"
#include "game/script/script_text.h"
#include "host/text/sj_literal.h"
#include "host/timer/clock.h"
#include "host/window/message_box.h"
#include "platform/app/error_log.h"
#include "platform/app/tov_app.h"
#include "platform/files/archive.h"

namespace {

constexpr const char* kTableName = "InstantChange.csv";

void Complain(const char* text) { host::MessageBox(GetAppWindow(), text, "ERROR", MB_OK); }

// The code tells the cases apart: 00 for a count that is missing or below 1, 01 for a picture name
// that is too long or will not load, 02 for a missing frame entry.
void ComplainDefinition(const char* code) {
    std::string text = std::string(u8"InstantChange.csvの定義に誤りがあります。"_sj) + code;
    Complain(text.c_str());
}

}  // namespace

CInstantChangeEffect::CInstantChangeEffect()
    : m_nRepeatsLeft(0), m_nFrameCount(0), m_nCurrent(0), m_dwStartTime(0), m_szField{}, m_pTarget(nullptr) {
    SetHandler(0, &CInstantChangeEffect::EventProc);
}

CInstantChangeEffect::~CInstantChangeEffect() { FreeFrames(); }

int CInstantChangeEffect::LoadDefinitions() {
    CArchive* archive = GetGameApp()->GetScriptArchive();
    uint32_t size = 0;
    if (archive->GetSize(kTableName, &size) == 0) {
        Complain((std::string(kTableName) + u8"のサイズ取得が出来ませんでした。"_sj.c_str()).c_str());
        return 0;
    }
    // A table far larger than any real one is refused as one that finds no
    // room: parsed, it would take many times its size.
    const bool tooLarge = size > CKeyValueFile::kArchiveTextLimit;
    if (tooLarge)
        g_ErrorLog.Printf("%s is larger than %u bytes; refused", kTableName, CKeyValueFile::kArchiveTextLimit);
    std::unique_ptr<char[]> buffer(tooLarge ? nullptr : new (std::nothrow) char[static_cast<size_t>(size) + 1]);
    if (!buffer) {
        Complain((std::string(kTableName) + u8"の領域確保が出来ませんでした。"_sj.c_str()).c_str());
        return 0;
    }
    if (archive->Read(kTableName, buffer.get()) == 0) {
        Complain((std::string(kTableName) + u8"が読み込めませんでした。"_sj.c_str()).c_str());
        return 0;
    }
    // Cleared only after the read succeeded, so a failed reload keeps the earlier definitions.
    m_Table.Clear();
    m_Table.Parse(buffer.get(), static_cast<int>(std::min<uint32_t>(size, INT32_MAX)));
    return 1;
}

// "a.bmp,120,9" gives "a.bmp" and "120" and returns 2; the rest is ignored. The result stays in
// m_szField only until the next call, so Start reads it at once.
int CInstantChangeEffect::SplitValue(std::string_view value) {
    // Both fields start empty: a value without a comma has time 0.
    std::memset(m_szField, 0, sizeof(m_szField));
    int fields = 0;
    size_t pos = 0;
    while (fields < 2) {
        const size_t comma = value.find(',', pos);
        const std::string_view field = value.substr(pos, comma == std::string_view::npos ? value.npos : comma - pos);
        // A longer name is kept whole in its length check below; the field
        // holds at most 31 bytes.
        std::memcpy(m_szField[fields], field.data(), std::min<size_t>(field.size(), 31));
        ++fields;
        if (comma == std::string_view::npos) break;
        pos = comma + 1;
    }
    return fields;
}

void CInstantChangeEffect::FreeFrames() {
    for (InstantChangeFrame& frame : m_Frames)
        if (frame.pSurface) frame.pSurface->Free();
    m_Frames.clear();
    m_nFrameCount = 0;
}

void CInstantChangeEffect::Show(int frame) {
    if (!m_pTarget || frame < 0 || frame >= static_cast<int>(m_Frames.size())) return;
    m_pTarget->Blt(0, 0, kEffectScreenWidth, kEffectScreenHeight, m_Frames[frame].pSurface.get(), 0, 0, 0);
}

int CInstantChangeEffect::Start(CDirectDrawSurface* target, std::string_view name, int repeats) {
    // The old frames go first, so a start that fails leaves an empty list, which ends a run still
    // going at its next EventProc.
    FreeFrames();
    const std::string base(name);
    // For a name "x" with a count of 3 the frames are the keys x_0, x_1 and x_2.
    const std::string countText = m_Table.Get(base + u8"_枚数"_sj.c_str());
    if (countText.empty()) {
        ComplainDefinition(u8"0ｘ00"_sj);
        return 0;
    }
    const int32_t count = ReadDecimal(countText);
    if (count < 1) {
        ComplainDefinition(u8"0ｘ00"_sj);
        return 0;
    }
    CArchive* pictures = PictureArchive();
    // The table grows as frames load: an absurd count ends at its first
    // missing key.
    for (int32_t i = 0; i < count; ++i) {
        const std::string value = m_Table.Get(base + "_" + std::to_string(i));
        if (value.empty()) {
            FreeFrames();
            ComplainDefinition(u8"0ｘ02"_sj);
            return 0;
        }
        SplitValue(value);
        // Taken from the uncut value, because the field holds no more than 31 bytes and would hide
        // an overlong name.
        const size_t comma = value.find(',');
        const std::string_view fileName = std::string_view(value).substr(0, comma);
        InstantChangeFrame frame{};
        frame.pSurface = std::make_unique<CDirectDrawSurface>();
        // A name cut to the field could load another picture.
        if (fileName.size() >= sizeof(frame.szName) ||
            frame.pSurface->Load(fileName, pictures) != 0) {
            frame.pSurface.reset();
            FreeFrames();
            ComplainDefinition(u8"0ｘ01"_sj);
            return 0;
        }
        std::memcpy(frame.szName, m_szField[0], sizeof(frame.szName));
        frame.nTime = ReadDecimal(m_szField[1]);
        m_Frames.push_back(std::move(frame));
        m_nFrameCount = static_cast<int32_t>(m_Frames.size());
    }
    StartTask();
    m_nCurrent = 0;
    // Read after the pictures are loaded, so loading does not use up the first frame's time.
    m_dwStartTime = host::TimeMs();
    m_pTarget = target;
    m_nRepeatsLeft = std::max(repeats, 1);
    m_bNotify = 1;
    Show(0);
    CGameMain* scene = GetGameApp()->GetGameMain();
    for (const InstantChangeFrame& frame : m_Frames) scene->MarkImageSeen(frame.szName, 0);
    scene->ShowAsBackground(m_Frames.back().szName);
    return 1;
}

int CInstantChangeEffect::EventProc() {
    if (FrameBlockedOrSkipped([this] { Finish(); })) return 0;
    if (m_Frames.empty()) {
        Finish();
        return 0;
    }
    const uint32_t now = host::TimeMs();
    // The unsigned difference: start + time would wrap with the clock.
    const uint32_t due = static_cast<uint32_t>(std::max(m_Frames[m_nCurrent].nTime, 0));
    // Times count from the start of the cycle, not from the previous frame: with 100 and 250 the
    // first picture stays up to 100 ms and the second up to 250 ms. After a long stall the overdue
    // frames are shown one per call.
    if (now - m_dwStartTime <= due) return 0;
    if (m_nCurrent + 1 < m_nFrameCount) {
        Show(++m_nCurrent);
        return 0;
    }
    // With 2 repeats the first pass leaves 1 and starts again, the second leaves 0 and ends.
    if (--m_nRepeatsLeft <= 0) {
        Finish();
        return 0;
    }
    // Every cycle replays the frame times.
    m_nCurrent = 0;
    m_dwStartTime = now;
    Show(0);
    return 0;
}

void CInstantChangeEffect::Finish() {
    // Must come before FreeFrames, which drops the picture drawn here and sets the count to 0.
    Show(m_nFrameCount - 1);
    FreeFrames();
    m_WaitLink.Signal();
    m_bKilled = 1;
    SetRemoved(1);
    m_WaitLink.SetBlocked(1);
}
