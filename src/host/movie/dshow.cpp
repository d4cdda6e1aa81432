/*
 * Plays a movie through reference-counted stream objects laid over the Movie service.
 * CoCreateInstance hands out a MultiMediaStream; once initialised and given a video stream, it
 * opens the file into a StreamCore that the video stream and its samples share, so they all reach
 * the same movie. Each frame goes from Sample::Update through a surface lock into Movie::Update.
 * Calls that need the movie answer MS_E_NOTINIT until OpenFile has succeeded.
 */
#include "host/movie/dshow.h"

#include <memory>
#include <new>
#include <string>

#include "host/movie/movie.h"
#include "host/system/files.h"

namespace host {

namespace {

// One bit per DxShowStep, at the enumerator's value: OpenFile is 4, so its bit is 0x10.
unsigned g_failing = 0;
int g_live = 0;

// Tests the step's bit and clears it, so an armed failure strikes once. Its place among a method's
// checks matters: a call rejected earlier leaves the failure armed for the next one.
bool Failing(DxShowStep step) {
    const unsigned bit = 1u << static_cast<int>(step);
    if (!(g_failing & bit)) return false;
    g_failing &= ~bit;
    return true;
}

PresentFormat FormatOf(PixelLayout layout) {
    switch (layout) {
        case PixelLayout::Bgrx32: return PresentFormat::Xrgb8888;
        case PixelLayout::Bgr24: return PresentFormat::Bgr24;
        case PixelLayout::Rgb565: return PresentFormat::Rgb565;
        case PixelLayout::Rgb555: return PresentFormat::Rgb555;
    }
    return PresentFormat::Xrgb8888;
}

// What the multimedia stream, its video stream and their samples share.
struct StreamCore {
    // Null until OpenFile succeeds and not replaced afterwards. The shared core keeps the movie
    // alive for a stream or sample that outlives the MultiMediaStream.
    std::unique_ptr<Movie> movie;
};

// Objects start with one reference, which belongs to their creator, and must be made with new
// because the last Release deletes them. The count is a plain integer, not atomic.
template <class Interface>
class Counted : public Interface {
public:
    ULONG AddRef() override { return ++m_refs; }
    ULONG Release() override {
        // Kept in a local because m_refs is gone once the object has deleted itself.
        const ULONG left = --m_refs;
        if (left == 0) delete this;
        return left;
    }

protected:
    Counted() { ++g_live; }
    ~Counted() override { --g_live; }
    HRESULT Give(void** out) {
        AddRef();
        *out = static_cast<Interface*>(this);
        return S_OK;
    }

private:
    ULONG m_refs = 1;
};

// The surface is held as a bare pointer without a reference of its own, so it must outlive the
// sample.
class Sample : public Counted<IDirectDrawStreamSample> {
public:
    Sample(std::shared_ptr<StreamCore> core, LPDIRECTDRAWSURFACE surface)
        : m_core(std::move(core)), m_surface(surface) {}

    HRESULT QueryInterface(const IID& iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        return iid == IID_IDirectDrawStreamSample ? Give(out) : E_NOINTERFACE;
    }

    HRESULT Update(DWORD flags, void* event, void* apc, uintptr_t) override {
        if (flags || event || apc) return E_INVALIDARG;
        Movie* movie = m_core->movie.get();
        if (!movie) return MS_E_NOTINIT;
        DDSURFACEDESC d{};
        d.dwSize = sizeof(d);
        const HRESULT hr = m_surface->Lock(nullptr, &d, DDLOCK_WAIT, nullptr);
        if (hr != DD_OK) return hr;
        PixelLayout layout;
        bool more = true;
        // The layout is read from the locked surface each time. CreateSample has already checked
        // that the movie's full size fits, so the size is not tested again here.
        if (LayoutFromDescriptor(d.ddpfPixelFormat, &layout))
            more = movie->Update(static_cast<uint8_t*>(d.lpSurface), d.lPitch, movie->Width(), movie->Height(),
                                 FormatOf(layout));
        m_surface->Unlock(nullptr);
        // MS_S_ENDOFSTREAM is positive and passes SUCCEEDED, so a caller has to compare with it to
        // notice the end.
        return more ? S_OK : MS_S_ENDOFSTREAM;
    }

private:
    std::shared_ptr<StreamCore> m_core;
    LPDIRECTDRAWSURFACE m_surface;
};

class VideoStream : public Counted<IDirectDrawMediaStream> {
public:
    explicit VideoStream(std::shared_ptr<StreamCore> core) : m_core(std::move(core)) {}

    HRESULT QueryInterface(const IID& iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (Failing(DxShowStep::QueryInterface)) return E_NOINTERFACE;
        return iid == IID_IMediaStream || iid == IID_IDirectDrawMediaStream ? Give(out) : E_NOINTERFACE;
    }

    HRESULT GetFormat(DDSURFACEDESC* current, void**, DDSURFACEDESC*, DWORD*) override {
        if (!current) return E_POINTER;
        if (!m_core->movie) return MS_E_NOTINIT;
        if (Failing(DxShowStep::GetFormat)) return E_FAIL;
        *current = DDSURFACEDESC{};
        current->dwSize = sizeof(DDSURFACEDESC);
        current->dwFlags = DDSD_WIDTH | DDSD_HEIGHT;
        current->dwWidth = static_cast<DWORD>(m_core->movie->Width());
        current->dwHeight = static_cast<DWORD>(m_core->movie->Height());
        return S_OK;
    }

    HRESULT CreateSample(LPDIRECTDRAWSURFACE surface, const RECT* rect, DWORD,
                         IDirectDrawStreamSample** out) override {
        if (!out || !surface) return E_POINTER;
        *out = nullptr;
        if (rect) return E_INVALIDARG;
        if (!m_core->movie) return MS_E_NOTINIT;
        if (Failing(DxShowStep::CreateSample)) return E_FAIL;
        DDSURFACEDESC d{};
        PixelLayout layout;
        // A larger surface is accepted, a smaller one is not: a 640 × 480 video fits 800 × 600 but
        // is refused on 640 × 400, because Update asks for the full video size whatever the
        // surface measures.
        if (surface->GetSurfaceDesc(&d) != DD_OK || !LayoutFromDescriptor(d.ddpfPixelFormat, &layout) ||
            d.dwWidth < static_cast<DWORD>(m_core->movie->Width()) ||
            d.dwHeight < static_cast<DWORD>(m_core->movie->Height()))
            return E_INVALIDARG;
        Sample* s = new (std::nothrow) Sample(m_core, surface);
        if (!s) return E_OUTOFMEMORY;
        *out = s;
        return S_OK;
    }

private:
    std::shared_ptr<StreamCore> m_core;
};

class MultiMediaStream : public Counted<IAMMultiMediaStream> {
public:
    MultiMediaStream() : m_core(std::make_shared<StreamCore>()) {}
    ~MultiMediaStream() override {
        // Gives up only our own reference; a video stream still held by a caller lives on, with
        // the core it shares.
        if (m_video) m_video->Release();
    }

    HRESULT QueryInterface(const IID& iid, void** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        return iid == IID_IAMMultiMediaStream ? Give(out) : E_NOINTERFACE;
    }

    HRESULT Initialize(STREAM_TYPE type, DWORD, void* filterGraph) override {
        if (type != STREAMTYPE_READ || filterGraph) return E_INVALIDARG;
        if (Failing(DxShowStep::Initialize)) return E_FAIL;
        m_initialised = true;
        return S_OK;
    }

    HRESULT AddMediaStream(void* streamObject, const MSPID* purpose, DWORD flags, IMediaStream** out) override {
        if (out) *out = nullptr;
        if (!purpose) return E_POINTER;
        if (!m_initialised || m_core->movie) return MS_E_NOTINIT;
        if (*purpose == MSPID_PrimaryVideo) {
            // The object is only tested for null and not kept; a second video stream is refused.
            if (!streamObject || m_video) return E_INVALIDARG;
            if (Failing(DxShowStep::AddVideo)) return E_FAIL;
            m_video = new (std::nothrow) VideoStream(m_core);
            if (!m_video) return E_OUTOFMEMORY;
            if (out) {
                // Two references now exist: the first stays with m_video, this one is the caller's
                // to release.
                m_video->AddRef();
                *out = m_video;
            }
            return S_OK;
        }
        if (*purpose == MSPID_PrimaryAudio) {
            // The sound always goes to the mixer: the default renderer is all there is.
            if (streamObject || !(flags & AMMSF_ADDDEFAULTRENDERER)) return E_INVALIDARG;
            if (Failing(DxShowStep::AddAudio)) return E_FAIL;
            // No stream object is made for sound, so out stays null even on success.
            return S_OK;
        }
        return E_INVALIDARG;
    }

    HRESULT OpenFile(const char* path, DWORD) override {
        if (!path) return E_POINTER;
        // Video must have been added first; audio need not be. A failed open leaves the movie
        // null, so another file can be tried, but a success rules out further opens.
        if (!m_initialised || !m_video || m_core->movie) return MS_E_NOTINIT;
        if (Failing(DxShowStep::OpenFile)) return VFW_E_CANNOT_RENDER;
        std::string hostPath;
        if (!ToHostPath(path, hostPath)) return VFW_E_CANNOT_RENDER;
        m_core->movie = OpenMovie(hostPath);
        return m_core->movie ? S_OK : VFW_E_CANNOT_RENDER;
    }

    HRESULT GetMediaStream(const MSPID& purpose, IMediaStream** out) override {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (Failing(DxShowStep::GetMediaStream)) return MS_E_NOSTREAM;
        if (purpose != MSPID_PrimaryVideo || !m_video) return MS_E_NOSTREAM;
        m_video->AddRef();
        *out = m_video;
        return S_OK;
    }

    HRESULT SetState(STREAM_STATE state) override {
        if (!m_core->movie) return MS_E_NOTINIT;
        if (state == STREAMSTATE_RUN)
            m_core->movie->Run();
        else
            m_core->movie->Pause();
        return S_OK;
    }

    HRESULT GetTime(STREAM_TIME* time) override {
        if (!time) return E_POINTER;
        if (!m_core->movie) return MS_E_NOTINIT;
        *time = m_core->movie->Time();
        return S_OK;
    }

    HRESULT GetDuration(STREAM_TIME* duration) override {
        if (!duration) return E_POINTER;
        if (!m_core->movie) return MS_E_NOTINIT;
        *duration = m_core->movie->Duration();
        // S_FALSE passes SUCCEEDED as well; the unknown duration has been stored by then.
        return *duration == kMovieUnknownDuration ? S_FALSE : S_OK;
    }

    HRESULT Seek(STREAM_TIME time) override {
        if (!m_core->movie) return MS_E_NOTINIT;
        m_core->movie->Seek(time);
        return S_OK;
    }

private:
    std::shared_ptr<StreamCore> m_core;
    VideoStream* m_video = nullptr;  // one reference of ours
    bool m_initialised = false;
};

}  // namespace

HRESULT CoInitialize(void*) { return S_OK; }
void CoUninitialize() {}

HRESULT CoCreateInstance(const CLSID& clsid, IUnknown* outer, DWORD, const IID& iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // The short circuit matters: a wrong class id does not use up an armed CoCreate failure, while
    // outer and iid are checked only after it.
    if (clsid != CLSID_AMMultiMediaStream || Failing(DxShowStep::CoCreate)) return CLASS_E_CLASSNOTAVAILABLE;
    if (outer) return E_INVALIDARG;
    if (iid != IID_IAMMultiMediaStream) return E_NOINTERFACE;
    MultiMediaStream* s = new (std::nothrow) MultiMediaStream();
    if (!s) return E_OUTOFMEMORY;
    *out = static_cast<IAMMultiMediaStream*>(s);
    return S_OK;
}

void FailDxShowStepForTest(DxShowStep step) { g_failing |= 1u << static_cast<int>(step); }
void ClearDxShowFailuresForTest() { g_failing = 0; }
int LiveDxShowObjectsForTest() { return g_live; }

}  // namespace host
