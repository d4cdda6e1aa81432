/*
 * Runs movie devices by command: mciSendCommandA sends MCI_OPEN to Open, which files a new Device
 * under a fresh id, and passes other commands to the device they name. Playing needs no further
 * commands, because hooks on the message pump, on painting and on window destruction draw the
 * frames and close the devices. Pictures therefore advance only while messages are pumped.
 * Whatever removes a device must call UnhookIfIdle afterwards, so that the hooks go with the last
 * one.
 */
#include "host/movie/mci.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/display/window_dc.h"
#include "host/movie/movie.h"
#include "host/system/files.h"
#include "host/window/window.h"

namespace host {

namespace {

// The largest picture a device stretches to.
constexpr int kMaxDeviceSide = 4096;

struct Device {
    // Not null for a device in g_devices: Open adds the entry only after the movie has loaded.
    std::unique_ptr<Movie> movie;
    int x = 0, y = 0, width = 0, height = 0;  // where the picture goes in the window
    HWND window = nullptr;
    bool playing = false;
    std::vector<uint8_t> picture;  // 24-bit rows of the destination's size
    // Has a meaning only while painted is true.
    uint64_t paintedSerial = 0;
    bool painted = false;
};

std::map<MCIDEVICEID, Device> g_devices;
MCIDEVICEID g_lastId = 0;
std::map<UINT, MCIERROR> g_failures;

// Rounds a row up to a multiple of four bytes: width 5 needs 15 bytes and gets 16.
int PicturePitch(const Device& d) { return (d.width * 3 + 3) & ~3; }

// Paints the frame due now; unless forced, only when it is a new one.
void Paint(Device& d, bool force) {
    if (!d.window || d.width <= 0 || d.height <= 0) return;
    const uint64_t serial = d.movie->Advance();
    // The same serial means the same frame, so both the conversion and the blit can be skipped.
    if (!force && d.painted && serial == d.paintedSerial) return;
    const int pitch = PicturePitch(d);
    if (d.picture.size() != static_cast<size_t>(pitch) * d.height)
        d.picture.assign(static_cast<size_t>(pitch) * d.height, 0);
    d.movie->Update(d.picture.data(), pitch, d.width, d.height, PresentFormat::Bgr24);
    d.paintedSerial = serial;
    HDC window = GetDC(d.window);
    if (!window) return;
    // This DC is a view of d.picture, so the vector must not be resized before DeleteDC.
    HDC picture = CreateMemoryDC(d.picture.data(), d.width, d.height, pitch, PixelLayout::Bgr24);
    BitBlt(window, d.x, d.y, d.width, d.height, picture, 0, 0, SRCCOPY);
    DeleteDC(picture);
    ReleaseDC(d.window, window);
    d.painted = true;
}

void Pump() {
    for (auto& [id, d] : g_devices)
        if (d.playing) Paint(d, false);
}

void PaintWindow(HWND window) {
    // Forced, and for paused devices too: the window needs its picture back even when no new frame
    // is due.
    for (auto& [id, d] : g_devices)
        if (d.window == window) Paint(d, true);
}

void UnhookIfIdle() {
    if (!g_devices.empty()) return;
    SetMessagePumpHook(nullptr);
    SetPaintHook(nullptr);
    SetWindowDestroyingHook(nullptr);
}

// A window going takes its devices, and those that never had one, with it.
void CloseWithWindow(HWND window) {
    // Erasing invalidates the iterator, so the loop goes on from the one erase returns and steps
    // forward only when it keeps a device.
    for (auto it = g_devices.begin(); it != g_devices.end();) {
        if (it->second.window == window || !it->second.window) {
            it->second.movie->Pause();
            it = g_devices.erase(it);
        } else {
            ++it;
        }
    }
    UnhookIfIdle();
}

void Hook() {
    SetMessagePumpHook(Pump);
    SetPaintHook(PaintWindow);
    SetWindowDestroyingHook(CloseWithWindow);
}

MCIDEVICEID NextId() {
    // Ids run from 1 to 0xFFF0 and skip those in use: after 0xFFF0 comes 1, or 2 if 1 is still
    // open. Zero is not handed out.
    do {
        g_lastId = g_lastId >= 0xFFF0 ? 1 : g_lastId + 1;
    } while (g_devices.count(g_lastId));
    return g_lastId;
}

bool Injected(UINT command, MCIERROR* code) {
    auto it = g_failures.find(command);
    if (it == g_failures.end()) return false;
    *code = it->second;
    g_failures.erase(it);
    return true;
}

MCIERROR Open(uintptr_t flags, MCI_OPEN_PARMSA* p) {
    if (!p || !(flags & MCI_OPEN_ELEMENT) || !p->lpstrElementName) return MCIERR_MISSING_PARAMETER;
    MCIERROR injected;
    if (Injected(MCI_OPEN, &injected)) return injected;
    std::string hostPath;
    if (!ToHostPath(p->lpstrElementName, hostPath)) return MCIERR_FILE_NOT_FOUND;
    std::unique_ptr<Movie> movie = OpenMovie(hostPath);
    if (!movie) return MCIERR_CANNOT_LOAD_DRIVER;
    // The id and the entry are made last, so a failed open leaves no device behind.
    const MCIDEVICEID id = NextId();
    Device& d = g_devices[id];
    d.movie = std::move(movie);
    // Each side is capped on its own: a 5000 × 3000 movie starts at 4096 × 3000.
    d.width = std::min(d.movie->Width(), kMaxDeviceSide);
    d.height = std::min(d.movie->Height(), kMaxDeviceSide);
    p->wDeviceID = id;
    Hook();
    return 0;
}

MCIERROR Command(Device& d, MCIDEVICEID id, UINT command, uintptr_t flags, uintptr_t params) {
    switch (command) {
        case MCI_SET: {
            auto* p = reinterpret_cast<MCI_SET_PARMS*>(params);
            if (!(flags & MCI_SET_TIME_FORMAT)) return 0;
            if (!p) return MCIERR_MISSING_PARAMETER;
            return p->dwTimeFormat == MCI_FORMAT_MILLISECONDS ? 0 : MCIERR_BAD_TIME_FORMAT;
        }
        case MCI_PUT: {
            auto* p = reinterpret_cast<MCI_DGV_PUT_PARMS*>(params);
            if (!(flags & MCI_DGV_PUT_DESTINATION)) return MCIERR_UNSUPPORTED_FUNCTION;
            if (!(flags & MCI_DGV_RECT)) return 0;
            if (!p) return MCIERR_MISSING_PARAMETER;
            // Here right and bottom are a width and a height, not edges: (10, 20, 320, 240) covers
            // x 10 to 329 and y 20 to 259.
            if (p->rc.right <= 0 || p->rc.bottom <= 0 || p->rc.right > kMaxDeviceSide || p->rc.bottom > kMaxDeviceSide)
                return MCIERR_OUTOFRANGE;
            d.x = p->rc.left;
            d.y = p->rc.top;
            d.width = p->rc.right;
            d.height = p->rc.bottom;
            return 0;
        }
        case MCI_WINDOW: {
            auto* p = reinterpret_cast<MCI_DGV_WINDOW_PARMSA*>(params);
            if (!(flags & MCI_DGV_WINDOW_HWND)) return 0;
            if (!p) return MCIERR_MISSING_PARAMETER;
            if (!IsWindow(p->hWnd)) return MCIERR_OUTOFRANGE;
            d.window = p->hWnd;
            // Makes the next pump paint into the new window even if the frame has not changed.
            d.painted = false;
            return 0;
        }
        case MCI_SEEK:
            if (!(flags & MCI_SEEK_TO_START)) return MCIERR_UNSUPPORTED_FUNCTION;
            d.movie->Pause();
            d.movie->Seek(0);
            // Seeking also stops the device; it takes another MCI_PLAY to go on.
            d.playing = false;
            return 0;
        case MCI_PLAY:
            d.movie->Run();
            d.playing = true;
            return 0;
        case MCI_STOP:
            d.movie->Pause();
            d.playing = false;
            return 0;
        case MCI_CLOSE:
            d.movie->Pause();
            // From here d refers to a destroyed entry and must not be touched, which is why the
            // movie is paused first.
            g_devices.erase(id);
            UnhookIfIdle();
            return 0;
        default:
            return MCIERR_UNRECOGNIZED_COMMAND;
    }
}

}  // namespace

MCIERROR mciSendCommandA(MCIDEVICEID device, UINT command, uintptr_t flags, uintptr_t params) {
    if (command == MCI_OPEN) return Open(flags, reinterpret_cast<MCI_OPEN_PARMSA*>(params));
    auto it = g_devices.find(device);
    // Checked before the injected failures, so a command to an unknown device does not use one up.
    if (it == g_devices.end()) return MCIERR_INVALID_DEVICE_ID;
    MCIERROR injected;
    if (Injected(command, &injected)) return injected;
    return Command(it->second, device, command, flags, params);
}

void FailMciCommandForTest(UINT command, MCIERROR code) { g_failures[command] = code; }
void ClearMciFailuresForTest() { g_failures.clear(); }
int OpenMciDevicesForTest() { return static_cast<int>(g_devices.size()); }

}  // namespace host
