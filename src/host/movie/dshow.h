// The multimedia-stream calls of the DirectShow movie player, on the layer's
// movie service. The component system has nothing to initialise here; the
// objects count their references as components do and go with the last
// Release. The video stream decodes into a sample on a frame surface of the
// display's layout; the sound plays into the mixer at full volume, as the
// default renderer would.
#pragma once

#include <cstdint>

#include "host/display/ddraw.h"

using ULONG = uint32_t;

// Interface and object ids: only the ones the player asks for.
struct GUID {
    uint32_t value;
    bool operator==(const GUID&) const = default;
};
using IID = GUID;
using CLSID = GUID;
using MSPID = GUID;

inline constexpr CLSID CLSID_AMMultiMediaStream{0x4D5301};
inline constexpr IID IID_IAMMultiMediaStream{0x4D5302};
inline constexpr IID IID_IMediaStream{0x4D5303};
inline constexpr IID IID_IDirectDrawMediaStream{0x4D5304};
inline constexpr IID IID_IDirectDrawStreamSample{0x4D5305};
inline constexpr MSPID MSPID_PrimaryVideo{0x4D5311};
inline constexpr MSPID MSPID_PrimaryAudio{0x4D5312};

using STREAM_TIME = int64_t;  // 100-ns units
enum STREAM_TYPE { STREAMTYPE_READ = 0, STREAMTYPE_WRITE = 1, STREAMTYPE_TRANSFORM = 2 };
enum STREAM_STATE { STREAMSTATE_STOP = 0, STREAMSTATE_RUN = 1 };

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD AMMSF_ADDDEFAULTRENDERER = 0x1;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT MS_S_ENDOFSTREAM = 0x00040012;
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = static_cast<HRESULT>(0x80040111u);
constexpr HRESULT VFW_E_CANNOT_RENDER = static_cast<HRESULT>(0x80040218u);
constexpr HRESULT MS_E_NOSTREAM = static_cast<HRESULT>(0x80040402u);
constexpr HRESULT MS_E_NOTINIT = static_cast<HRESULT>(0x80040407u);

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

class IUnknown {
public:
    virtual HRESULT QueryInterface(const IID& iid, void** out) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    virtual ~IUnknown() = default;
};

class IDirectDrawStreamSample : public IUnknown {
public:
    // Converts the frame due now into the surface and returns at once: S_OK
    // while the stream goes on (the same frame again when no newer one is
    // due), MS_S_ENDOFSTREAM at its end. Flags, event and completion routine
    // are not supported: only 0 and nulls.
    virtual HRESULT Update(DWORD flags, void* event, void* apc, uintptr_t context) = 0;
};

class IMediaStream : public IUnknown {};

class IDirectDrawMediaStream : public IMediaStream {
public:
    // The video's size (DDSD_WIDTH | DDSD_HEIGHT) in current; the other
    // arguments may be null and are left alone.
    virtual HRESULT GetFormat(DDSURFACEDESC* current, void** palette, DDSURFACEDESC* desired, DWORD* flags) = 0;
    // A sample decoding into the surface, which must hold the whole video;
    // the rectangle must be null (the whole surface).
    virtual HRESULT CreateSample(LPDIRECTDRAWSURFACE surface, const RECT* rect, DWORD flags,
                                 IDirectDrawStreamSample** out) = 0;
};

class IAMMultiMediaStream : public IUnknown {
public:
    virtual HRESULT Initialize(STREAM_TYPE type, DWORD flags, void* filterGraph) = 0;
    // Video with the system's DirectDraw object, audio with
    // AMMSF_ADDDEFAULTRENDERER and no object; once each.
    virtual HRESULT AddMediaStream(void* streamObject, const MSPID* purpose, DWORD flags, IMediaStream** out) = 0;
    // path in the game's form, through the layer's path function; local
    // files only. VFW_E_CANNOT_RENDER for a file that is no movie with video.
    virtual HRESULT OpenFile(const char* path, DWORD flags) = 0;
    virtual HRESULT GetMediaStream(const MSPID& purpose, IMediaStream** out) = 0;
    virtual HRESULT SetState(STREAM_STATE state) = 0;
    // The time equals the duration once the stream has ended; an unknown
    // duration reads as INT64_MAX.
    virtual HRESULT GetTime(STREAM_TIME* time) = 0;
    virtual HRESULT GetDuration(STREAM_TIME* duration) = 0;
    // A time at or past the duration ends the stream at once: the sound
    // stops and the sample keeps the last frame.
    virtual HRESULT Seek(STREAM_TIME time) = 0;
};

namespace host {

HRESULT CoInitialize(void* reserved);
void CoUninitialize();
HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, DWORD context, const IID& iid, void** out);

// Tests: the calls that can be made to fail, each once when asked.
enum class DxShowStep { CoCreate, Initialize, AddVideo, AddAudio, OpenFile, GetMediaStream, QueryInterface, GetFormat, CreateSample };
void FailDxShowStepForTest(DxShowStep step);
void ClearDxShowFailuresForTest();
// The stream objects alive now (streams and samples).
int LiveDxShowObjectsForTest();

}  // namespace host
