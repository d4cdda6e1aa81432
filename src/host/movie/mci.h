// The Media Control Interface commands the GDI mode's movie player sends, on
// the layer's movie service: a device opens any file the movie service
// opens, stretches its picture to the rectangle MCI_PUT gives, and, once
// MCI_WINDOW has named a window, paints that window from the window
// thread's message pump and again after every WM_PAINT the window handles.
// It holds its last frame at the end, pauses on MCI_STOP and is freed by
// MCI_CLOSE; a device still open when its window is destroyed is stopped and
// closed then. The end notification is never posted.
#pragma once

#include <cstdint>

#include "host/window/win_types.h"

using MCIDEVICEID = UINT;
using MCIERROR = DWORD;

constexpr UINT MCI_OPEN = 0x0803;
constexpr UINT MCI_CLOSE = 0x0804;
constexpr UINT MCI_PLAY = 0x0806;
constexpr UINT MCI_SEEK = 0x0807;
constexpr UINT MCI_STOP = 0x0808;
constexpr UINT MCI_SET = 0x080D;
constexpr UINT MCI_WINDOW = 0x0841;
constexpr UINT MCI_PUT = 0x0842;

constexpr DWORD MCI_NOTIFY = 0x00000001;
constexpr DWORD MCI_WAIT = 0x00000002;
constexpr DWORD MCI_SEEK_TO_START = 0x00000100;
constexpr DWORD MCI_OPEN_ELEMENT = 0x00000200;
constexpr DWORD MCI_SET_TIME_FORMAT = 0x00000400;
constexpr DWORD MCI_DGV_RECT = 0x00010000;
constexpr DWORD MCI_DGV_WINDOW_HWND = 0x00010000;
constexpr DWORD MCI_DGV_PUT_DESTINATION = 0x00040000;
constexpr DWORD MCI_FORMAT_MILLISECONDS = 0;

constexpr MCIERROR MCIERR_BASE = 256;
constexpr MCIERROR MCIERR_INVALID_DEVICE_ID = MCIERR_BASE + 1;
constexpr MCIERROR MCIERR_UNRECOGNIZED_COMMAND = MCIERR_BASE + 5;
constexpr MCIERROR MCIERR_HARDWARE = MCIERR_BASE + 6;
constexpr MCIERROR MCIERR_CANNOT_LOAD_DRIVER = MCIERR_BASE + 10;
constexpr MCIERROR MCIERR_BAD_TIME_FORMAT = MCIERR_BASE + 37;
constexpr MCIERROR MCIERR_OUTOFRANGE = MCIERR_BASE + 26;
constexpr MCIERROR MCIERR_FLAGS_NOT_COMPATIBLE = MCIERR_BASE + 28;
constexpr MCIERROR MCIERR_MISSING_PARAMETER = MCIERR_BASE + 17;
constexpr MCIERROR MCIERR_FILE_NOT_FOUND = MCIERR_BASE + 19;
constexpr MCIERROR MCIERR_UNSUPPORTED_FUNCTION = MCIERR_BASE + 18;

struct MCI_GENERIC_PARMS {
    uintptr_t dwCallback;
};
struct MCI_OPEN_PARMSA {
    uintptr_t dwCallback;
    MCIDEVICEID wDeviceID;
    const char* lpstrDeviceType;
    const char* lpstrElementName;  // the game's CP932 path
    const char* lpstrAlias;
};
struct MCI_SET_PARMS {
    uintptr_t dwCallback;
    DWORD dwTimeFormat;
    DWORD dwAudio;
};
// The digital-video rectangle: left, top, width, height.
struct MCI_DGV_PUT_PARMS {
    uintptr_t dwCallback;
    RECT rc;
};
struct MCI_DGV_WINDOW_PARMSA {
    uintptr_t dwCallback;
    HWND hWnd;
    UINT nCmdShow;
    const char* lpstrText;
};
struct MCI_SEEK_PARMS {
    uintptr_t dwCallback;
    DWORD dwTo;
};
struct MCI_PLAY_PARMS {
    uintptr_t dwCallback;
    DWORD dwFrom;
    DWORD dwTo;
};

namespace host {

// OPEN (MCI_OPEN_ELEMENT, no device type: it is found from the file), SET
// (the time format, milliseconds only), PUT (MCI_DGV_PUT_DESTINATION with
// MCI_DGV_RECT), WINDOW (MCI_DGV_WINDOW_HWND), SEEK (MCI_SEEK_TO_START), PLAY,
// STOP and CLOSE; 0 or an MCIERR_ code. Only the window thread calls it.
MCIERROR mciSendCommandA(MCIDEVICEID device, UINT command, uintptr_t flags, uintptr_t params);

// Tests: the next command of this kind fails with the code.
void FailMciCommandForTest(UINT command, MCIERROR code);
void ClearMciFailuresForTest();
// The devices open now.
int OpenMciDevicesForTest();

}  // namespace host
