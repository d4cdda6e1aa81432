/*
 * Keeps one SoundState behind all managers and sets up sound buffers on its device. Init has to
 * succeed before CreateSoundBuffer does anything but refuse. The streaming buffers created there
 * join a list, guarded by its own lock, which WndProc has walked on activation to restore each
 * one.
 */
#include "sound/sound_manager.h"

#include <algorithm>
#include <list>
#include <mutex>

#include "host/timer/mm_timer.h"
#include "platform/app/critical_section.h"
#include "sound/sound_buffer.h"

namespace {

struct SoundState {
    host::AudioDevice* device = nullptr;
    int ready = 0;
    int liveManagers = 0;
    // Not owned: a buffer must be unregistered before it is destroyed, as RestoreStreams calls
    // through these pointers.
    std::list<CSoundBuffer*> streams;
    // Lock order: taken before any buffer's lock, on the window thread only.
    CCriticalSection streamLock;
};

SoundState& State() {
    static SoundState s;
    return s;
}

}  // namespace

CSoundManager::CSoundManager() {
    m_strName = "CSoundManager";
    ++State().liveManagers;
}

CSoundManager::~CSoundManager() {
    SoundState& s = State();
    if (--s.liveManagers > 0) return;
    if (s.device) s.device->Release();
    s.device = nullptr;
    s.ready = 0;
}

// When a step after the device's creation fails, the device is kept and ready stays 0, so another
// call retries those steps without creating a second device.
int CSoundManager::Init(HWND window) {
    SoundState& s = State();
    if (s.ready) return 1;
    if (!s.device) {
        const int32_t hr = host::DirectSoundCreate(&s.device);
        if (hr != host::kDsOk) {
            s.device = nullptr;
            return hr;
        }
    }
    // DirectSound allows a new primary buffer format only from the priority level up, so this
    // comes before SetPrimaryFormat.
    int32_t hr = s.device->SetCooperativeLevel(window, host::kDssclPriority);
    if (hr != host::kDsOk) return hr;
    hr = SetPrimaryFormat(2, 44100, 16);
    if (hr != host::kDsOk) return hr;
    // The streaming buffers' refill thread exists from here on, before any
    // movie library is mapped: the first streamed sound only arms a timer.
    host::StartTimerThread();
    s.ready = 1;
    return 0;
}

int32_t CSoundManager::SetPrimaryFormat(int channels, int samplesPerSec, int bitsPerSample) {
    SoundState& s = State();
    if (!s.device) return host::kCoNotInitialized;
    host::BufferDesc desc;
    desc.dwFlags = host::kDsbcapsPrimaryBuffer;
    host::SoundBuffer* primary = nullptr;
    int32_t hr = s.device->CreateSoundBuffer(desc, &primary);
    if (hr != host::kDsOk) return hr;
    host::WaveFormatEx f{};
    f.wFormatTag = 1;
    f.nChannels = static_cast<uint16_t>(channels);
    f.nSamplesPerSec = static_cast<uint32_t>(samplesPerSec);
    f.wBitsPerSample = static_cast<uint16_t>(bitsPerSample);
    // For 16-bit stereo at 44100 Hz this is 2 * 16 / 8 = 4 bytes per frame, and the next line
    // gives 176400 bytes per second.
    f.nBlockAlign = static_cast<uint16_t>(channels * bitsPerSample / 8);
    f.nAvgBytesPerSec = f.nSamplesPerSec * f.nBlockAlign;
    hr = primary->SetFormat(f);
    primary->Release();
    return hr;
}

host::AudioDevice* CSoundManager::GetDirectSound() { return State().device; }

int CSoundManager::IsReady() { return State().ready; }

int CSoundManager::CreateSoundBuffer(CSoundBuffer* buffer, const void* data, uint32_t size, uint32_t flags) {
    SoundState& s = State();
    if (!s.ready || !buffer) return 1;
    // Static wins when both bits are set.
    if (flags & 1) return buffer->CreateStaticSoundBuffer(s.device, data, size);
    if (flags & 2) {
        if (buffer->CreateStreamSoundBuffer(s.device, data, size) != 0) return 1;
        RegisterStream(buffer);
        return 0;
    }
    return 1;  // neither kind: nothing exists to report as created
}

void CSoundManager::RegisterStream(CSoundBuffer* buffer) {
    SoundState& s = State();
    std::lock_guard<CCriticalSection> g(s.streamLock);
    s.streams.push_back(buffer);
}

// Returns 1 only when the buffer was listed and the device is still up; after the last manager is
// gone a listed buffer is still erased, but the result is 0.
int CSoundManager::UnregisterStream(CSoundBuffer* buffer) {
    SoundState& s = State();
    std::lock_guard<CCriticalSection> g(s.streamLock);
    const auto it = std::find(s.streams.begin(), s.streams.end(), buffer);
    if (it == s.streams.end()) return 0;
    s.streams.erase(it);
    return s.ready ? 1 : 0;
}

void CSoundManager::RestoreStreams() {
    SoundState& s = State();
    std::lock_guard<CCriticalSection> g(s.streamLock);
    for (CSoundBuffer* b : s.streams) b->Restore();
}

LRESULT CSoundManager::WndProc(HWND, UINT message, WPARAM wParam, LPARAM) {
    // A non-zero wParam means the application is being activated; DirectSound buffers can lose
    // their memory while another application has the device.
    if (message == WM_ACTIVATEAPP && wParam != 0 && State().ready) RestoreStreams();
    return 0;
}
