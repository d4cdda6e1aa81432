/*
 * Plays one archive sound on the channel's own buffer and ramps its volume over time. Loading
 * reads the whole entry into memory and hands it to CSoundManager::CreateSoundBuffer, which needs
 * a ready device. Starting a fade stores its target, mode, start time and duration and links the
 * channel into the task list; EventProc then sets the level until the ramp ends. Play, Replay,
 * Load and Stop cancel a running fade first, whereas a new fade takes over its task.
 */
#include "sound/sound_channel.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/app/clock.h"
#include "platform/app/tov_app.h"
#include "platform/files/archive.h"
#include "sound/sound_manager.h"

namespace {

constexpr int32_t kFadeFloor = -5000;
// No index name is this long; a longer one is a file no archive holds.
constexpr size_t kMaxEntryName = 32;

CTaskList* Tasks() {
    CTOVApp* app = GetApp();
    return app ? app->GetTaskList() : nullptr;
}

bool ReadEntry(CArchive* archive, const std::string& name, std::vector<uint8_t>& out) {
    uint32_t size = 0;
    if (!archive || !archive->GetSize(name, &size)) return false;
    out.assign(size, 0);
    return archive->Read(name, out.data()) != 0;
}

// Entries whose heads HoldsConvertedSounds reads at most, and how much of each:
// a few milliseconds of the start-up at worst.
constexpr size_t kHeadLooks = 32;
constexpr uint32_t kHeadBytes = 256;

bool EndsWith(const std::string& s, std::string_view end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

bool CSoundChannel::HoldsConvertedSounds(const CArchive& archive) {
    std::vector<const std::string*> others;
    for (const auto& [folded, entry] : archive.GetEntries()) {
        if (EndsWith(folded, ".mp3")) return true;
        if (!EndsWith(folded, ".ogg")) others.push_back(&folded);
    }
    const size_t looks = std::min(others.size(), kHeadLooks);
    uint8_t head[kHeadBytes];
    for (size_t i = 0; i < looks; ++i) {
        // Steps evenly through the candidates: 100 of them with 32 looks give indices 0, 3, 6, 9,
        // 12 and so on up to 96. With 32 or fewer, looks equals the count and each index comes up
        // once; with none, the loop and its division never run.
        const std::string& name = *others[i * others.size() / looks];
        const uint32_t got = archive.ReadHead(name, head, sizeof head);
        if (CSoundBuffer::NeedsConverter(head, got)) return true;
    }
    return false;
}

CSoundChannel::CSoundChannel()
    : m_szFileName{}, m_nCreateFlags(0), m_nLoop(0), m_pArchive(nullptr), m_pFallbackArchive(nullptr),
      m_nFadeMode(0), m_bNotify(0), m_dwDuration(1), m_dwStartTime(0), m_dwMsPerStep(1), m_dwVolumePerStep(1),
      m_nTarget(0), m_nRange(5000), m_nVolume(0) {
    SetHandler(0, &CSoundChannel::EventProc);
}

CSoundChannel::~CSoundChannel() {
    // A channel that goes while fading leaves no task behind in the list.
    if (CTaskList* list = Tasks(); list && list->HasTask(this)) list->RemoveTask(this);
}

LRESULT CSoundChannel::WndProc(HWND, UINT, WPARAM, LPARAM) { return 0; }

// A killed task can stay linked until the list drops it, so being in the list alone does not mean
// a fade is running.
int CSoundChannel::IsFading() const {
    CTaskList* list = Tasks();
    return list && list->HasTask(this) && !m_bKilled ? 1 : 0;
}

int CSoundChannel::LoadFile(int32_t createFlags, const std::string& fileName) {
    if (fileName.size() >= kMaxEntryName || !m_pArchive) return 0;
    std::strncpy(m_szFileName, fileName.c_str(), sizeof m_szFileName - 1);
    std::vector<uint8_t> data;
    if (!ReadEntry(m_pArchive, fileName, data) && !ReadEntry(m_pFallbackArchive, fileName, data)) return 0;
    const int r = CSoundManager::CreateSoundBuffer(&m_Buffer, data.data(), static_cast<uint32_t>(data.size()),
                                                   static_cast<uint32_t>(createFlags));
    return r == 0 ? 1 : -1;
}

int CSoundChannel::LoadAndPlay(int32_t createFlags, const std::string& fileName, int32_t loop) {
    m_nCreateFlags = createFlags;
    m_nLoop = loop;
    const int loaded = LoadFile(createFlags, fileName);
    if (loaded == 0) return 0;
    if (loaded < 0) return -2;
    if (m_Buffer.Play(loop) != 0) return -3;
    RestoreVolume();
    return 0;
}

int CSoundChannel::Play(int32_t createFlags, const std::string& fileName, int32_t loop) {
    CancelFade();
    return LoadAndPlay(createFlags, fileName, loop);
}

int CSoundChannel::Load(int32_t createFlags, const std::string& fileName) {
    CancelFade();
    m_nCreateFlags = createFlags;
    LoadFile(createFlags, fileName);
    RestoreVolume();
    return 0;
}

int CSoundChannel::Replay(int32_t loop) {
    CancelFade();
    if (m_Buffer.Play(loop) != 0) return -1;
    RestoreVolume();
    return 0;
}

void CSoundChannel::StopBuffer() {
    if (!m_Buffer.HasBuffer()) return;
    m_szFileName[0] = '\0';
    m_Buffer.Pause();
}

void CSoundChannel::Stop() {
    CancelFade();
    StopBuffer();
    RestoreVolume();
}

void CSoundChannel::StopKeepFade() {
    StopBuffer();
    RestoreVolume();
}

void CSoundChannel::Unload() {
    StopBuffer();
    m_Buffer.Close();
}

void CSoundChannel::SetVolume(int32_t volume) {
    m_nVolume = volume;
    if (IsFading()) m_nTarget = volume;
}

void CSoundChannel::RestoreVolume() {
    if (IsFading()) m_Buffer.SetVolume(m_nTarget);
}

void CSoundChannel::StartFadeTask() {
    CTOVApp* app = GetApp();
    if (!app) return;
    if (!IsFading()) {
        app->GetWindow()->GetTargetList()->Register(this, 0);
        // A task killed earlier in this frame is still linked: adding it
        // again revives it.
        app->GetTaskList()->AddTask(this, kPriorityScene);
    }
    m_WaitLink.SetBlocked(0);
}

// Blocks the link so that EventProc does nothing until StartFadeTask unblocks it. CancelFade does
// the same without the signal, so a waiter is told of finished fades only.
void CSoundChannel::EndFade() {
    if (m_bNotify == 1) m_WaitLink.Signal();
    m_bKilled = 1;
    SetRemoved(1);
    m_WaitLink.SetBlocked(1);
}

void CSoundChannel::CancelFade() {
    if (!IsFading()) return;
    m_bKilled = 1;
    SetRemoved(1);
    m_WaitLink.SetBlocked(1);
}

void CSoundChannel::FinishFade() {
    if (!IsFading()) return;
    if (m_nFadeMode == 0) {
        EndFade();
        m_Buffer.SetVolume(m_nTarget);
    } else {
        // Halt first: putting the volume back while the sound still plays would be heard as a
        // burst at full level.
        StopBuffer();
        EndFade();
        m_Buffer.SetVolume(m_nTarget);
    }
}

void CSoundChannel::ComputeFadeSteps() {
    // The ramp runs from 5000 above 0 rather than from the silence level, so
    // a fade to a lowered volume ends before its duration.
    m_nRange = std::max(5000 - m_nTarget, 1);
    const uint32_t range = static_cast<uint32_t>(m_nRange);
    // At least one of the two steps is 1. Target 0 over 1000 ms gives 5 units every 1 ms; over
    // 10000 ms, 1 unit every 2 ms. Target -2000 over 1000 ms gives range 7000 and 7 units per ms,
    // so the 3000 units up from the floor take 429 ms. The duration must not be 0, which both fade
    // starts ensure.
    m_dwMsPerStep = std::max<uint32_t>(m_dwDuration / range, 1);
    m_dwVolumePerStep = std::max<uint32_t>(range / m_dwDuration, 1);
}

int CSoundChannel::PlayFadeIn(int32_t createFlags, const std::string& fileName, int32_t loop, int32_t notify,
                              uint32_t ms) {
    RestoreVolume();
    m_nTarget = m_nVolume;
    // With the target already at the floor there is nothing to ramp, so the sound starts at once
    // and no fade is set up.
    if (m_nTarget <= kFadeFloor && !m_Buffer.IsMuted())
        return fileName.empty() ? Replay(loop) : Play(createFlags, fileName, loop);
    m_Buffer.SetVolume(kFadeFloor);
    // LoadAndPlay and the buffer's own Play leave a running fade's task alone, where the channel's
    // Play and Replay would cancel it.
    const int r = fileName.empty() ? m_Buffer.Play(loop) : LoadAndPlay(createFlags, fileName, loop);
    if (r != 0) {
        m_Buffer.SetVolume(m_nTarget);
        CancelFade();
        return r;
    }
    m_bNotify = notify;
    m_nFadeMode = 0;
    StartFadeTask();
    // Taken after the load, so the time spent reading the file does not count as part of the fade.
    m_dwStartTime = GetTime();
    m_dwDuration = ms ? ms : 1;
    ComputeFadeSteps();
    // Needed again: if an earlier fade was still running, RestoreVolume in LoadAndPlay has just
    // raised the buffer to the target.
    m_Buffer.SetVolume(kFadeFloor);
    return 0;
}

int CSoundChannel::StopFadeOut(int32_t notify, uint32_t ms) {
    // The ramp down starts from m_nVolume, so a fade-in under way first jumps to its target.
    RestoreVolume();
    m_nTarget = m_nVolume;
    if (m_nTarget <= kFadeFloor && !m_Buffer.IsMuted()) {
        Stop();
        return 0;
    }
    m_bNotify = notify;
    m_nFadeMode = 1;
    StartFadeTask();
    m_dwStartTime = GetTime();
    m_dwDuration = ms ? ms : 1;
    ComputeFadeSteps();
    return 0;
}

int CSoundChannel::EventProc() {
    if (m_WaitLink.CheckBlocked()) return 0;
    if (!m_Buffer.HasBuffer()) return 0;
    // The level follows from the total time elapsed, not from the number of passes, so a slow
    // frame makes a coarser step but not a longer fade.
    const uint32_t elapsed = GetTime() - m_dwStartTime;
    // Recomputed on each pass because SetVolume can move m_nTarget during the fade.
    ComputeFadeSteps();
    const int64_t n = elapsed / m_dwMsPerStep;
    if (n == 0) return 0;
    const int64_t delta = static_cast<int64_t>(m_dwVolumePerStep) * n;
    if (m_nFadeMode == 0) {
        const int64_t volume = std::min<int64_t>(kFadeFloor + delta, m_nTarget);
        m_Buffer.SetVolume(static_cast<int32_t>(volume));
        if (volume >= m_nTarget) EndFade();
    } else {
        // With target 0 over 1000 ms, the level 400 ms in is 0 - 5 * 400 = -2000; at 1000 ms it
        // reaches the floor and the sound is halted.
        const int64_t volume = std::max<int64_t>(m_nTarget - delta, kFadeFloor);
        m_Buffer.SetVolume(static_cast<int32_t>(volume));
        if (volume <= kFadeFloor) {
            StopBuffer();
            m_Buffer.SetVolume(m_nTarget);
            EndFade();
        }
    }
    return 0;
}
