// The scene's picture layers and the composition of a page from them, and
// the window layers drawn over a page.
#include <algorithm>
#include <cstring>

#include "game/game_system.h"
#include "game/scene/game_main.h"
#include "game/script/script_text.h"
#include "platform/app/error_log.h"

namespace {

// Saved positions may hold any int32: keep what the blitters get in a range
// where their own sums cannot overflow.
int ClampPosition(int64_t v) {
    // The argument is 64 bits wide so that a caller can subtract two int32 values without
    // wrapping: 2000000000 - (-2000000000) arrives as 4000000000 and leaves as 268435456. That
    // bound is an eighth of the int32 range, which leaves room for adding a picture's size.
    constexpr int64_t kFar = int64_t{1} << 28;
    return static_cast<int>(std::clamp(v, -kFar, kFar));
}

// Above this rate the zoom's int conversion and the blitters' size products
// would leave int32.
constexpr int32_t kMaxRate = 10000;
// 10.24 as the float it has always been; the product is taken in double.
constexpr float kRateToZoom = 10.24f;

float ZoomOf(int32_t rate) { return static_cast<float>(static_cast<double>(rate) * static_cast<double>(kRateToZoom)); }
// Truncates where ZoomOf rounds to the nearest float. The float constant lies just below 10.24, so
// rate 50 gives 511 here but 512.0 there.
int ScaleOf(int32_t rate) { return static_cast<int>(static_cast<double>(rate) * static_cast<double>(kRateToZoom)); }

// Fills order with layer indices, highest priority first. As the layers are drawn in that order,
// the lowest priority ends up on top. Priorities {100, 0, 100} give {0, 2, 1}.
template <size_t N>
void BubbleSortByPriority(int32_t (&order)[N], const LayerRecord* layers) {
    for (size_t i = 0; i < N; ++i) order[i] = static_cast<int32_t>(i);
    for (size_t pass = 0; pass + 1 < N; ++pass) {
        // Each pass moves the lowest priority left to the end, so the next pass can stop one place
        // earlier.
        for (size_t i = 0; i + 1 < N - pass; ++i) {
            // The strict comparison keeps layers of equal priority in index order; with <= they
            // would change places.
            if (layers[order[i]].nPriority < layers[order[i + 1]].nPriority) std::swap(order[i], order[i + 1]);
        }
    }
}

}  // namespace

// Returns 0 only for a name that is too long. A picture that finds no slot still returns 1 and
// leaves the layer in use but undrawn. The name must not be a view of layer.szFile, which is wiped
// before the copy.
int CGameMain::SetLayerImage(LayerRecord& layer, std::string_view file, CArchive* archive) {
    // Tested before anything changes, so a refused name leaves the old picture in place. A name
    // that fills the whole field is refused too, as the terminating zero needs a byte.
    if (file.size() >= sizeof layer.szFile) {
        g_ErrorLog.Printf("picture name of %zu bytes refused: %.40s...", file.size(), std::string(file).c_str());
        return 0;
    }
    // ClearLayer returns early on an empty slot without touching the name, so the field is wiped
    // here. Otherwise a shorter name would keep the tail of the longer one before it.
    std::memset(layer.szFile, 0, sizeof layer.szFile);
    ClearLayer(layer);
    std::memcpy(layer.szFile, file.data(), file.size());
    layer.nSlot = m_Slots.LoadPicture(file, archive);
    if (layer.nSlot < 0)
        g_ErrorLog.Printf("no free picture slot for %s; the layer shows nothing", std::string(file).c_str());
    const CDirectDrawSurface* picture = m_Slots.GetSurface(layer.nSlot);
    layer.nShown = 0;
    layer.nInUse = 1;
    layer.nRate = 100;
    layer.nBlitMode = picture && picture->HasAlpha() == 1 ? 2 : 0;
    return 1;
}

// The empty file name marks a layer as a plain colour: RestoreScene goes by it when it fills the
// background again from the stored colour.
int CGameMain::SetLayerColor(LayerRecord& layer, int32_t width, int32_t height, int red, int green, int blue,
                             int alpha) {
    std::memset(layer.szFile, 0, sizeof layer.szFile);
    ClearLayer(layer);
    const uint8_t r = static_cast<uint8_t>(red), g = static_cast<uint8_t>(green), b = static_cast<uint8_t>(blue);
    layer.nSlot = m_Slots.CreateBlank(width, height, r, g, b);
    if (layer.nSlot < 0) g_ErrorLog.Printf("no free picture slot for a %d x %d colour; the layer shows nothing",
                                           static_cast<int>(width), static_cast<int>(height));
    if (CDirectDrawSurface* picture = m_Slots.GetSurface(layer.nSlot))
        picture->GetAlphaPlane()->FillIfCreated(static_cast<uint8_t>(alpha));
    // Stored only now because ClearLayer sets the colour back to 255, 255, 255.
    layer.color[0] = r;
    layer.color[1] = g;
    layer.color[2] = b;
    layer.nShown = 0;
    layer.nInUse = 1;
    layer.nRate = 100;
    layer.nBlitMode = 2;
    return 1;
}

int CGameMain::ClearLayer(LayerRecord& layer) {
    // An empty layer holds no reference, so clearing twice releases the slot once.
    if (layer.nSlot == -1) return 0;
    m_Slots.Release(layer.nSlot);
    std::memset(layer.szFile, 0, sizeof layer.szFile);
    layer.color[0] = layer.color[1] = layer.color[2] = 255;
    layer.nSlot = -1;
    return 1;
}

void CGameMain::SetLayerPos(LayerRecord& layer, int32_t x, int32_t y) {
    layer.nX = x;
    layer.nY = y;
}

// The order is not kept up to date by itself: after a change of nPriority the layers must be
// sorted again before the new priority shows.
void CGameMain::SortLayers(LayerBlock& block) { BubbleSortByPriority(block.nOrder, block.layers); }

void CGameMain::SortWindowLayers(GameState& state) { BubbleSortByPriority(state.nWindowOrder, state.windowLayers); }

CDirectDrawSurface* CGameMain::DrawablePicture(int32_t slot) {
    CDirectDrawSurface* picture = m_Slots.GetSurface(slot);
    return picture && picture->HasPixels() ? picture : nullptr;
}

void CGameMain::ComposePage(CDirectDrawSurface* surface, const LayerBlock& block) {
    Compose(surface, block, false);
    m_nRedrawRequest = 1;
}

void CGameMain::ComposePageMasked(CDirectDrawSurface* surface, const LayerBlock& block) {
    Compose(surface, block, true);
}

// Starts from black, so whatever no layer covers stays black. The overlay goes over the finished
// layers and the inversion comes last, so it turns the overlay too.
void CGameMain::Compose(CDirectDrawSurface* surface, const LayerBlock& block, bool masked) {
    if (!surface) return;
    const int width = surface->GetWidth(), height = surface->GetHeight();
    surface->FillRect(0, 0, width, height, 0, 0, 0);
    for (int32_t index : block.nOrder) {
        if (index < 0 || index >= kSceneLayers) continue;
        const LayerRecord& layer = block.layers[index];
        if (DrawLayer(surface, layer, block, masked) && masked) DrawHighlight(surface, layer);
        // Drawn straight after layer 0, even if that layer drew nothing, so the layers later in
        // the order cover the mark.
        if (index == 0) DrawHoveredPlace(surface);
    }
    if (block.nOverlayOn) {
        // A missing overlay is laid over as an empty picture: nothing changes.
        CDirectDrawSurface overlay;
        overlay.Load(FieldText(block.szOverlay), m_pPictures);
        surface->ScreenBlt(0, 0, width, height, &overlay, 0, 0);
        overlay.Free();
    }
    if (block.nReversalOn) surface->Invert();
}

bool CGameMain::DrawLayer(CDirectDrawSurface* surface, const LayerRecord& layer, const LayerBlock& block,
                          bool masked) {
    // A cleared layer stays in use with slot -1 and draws nothing.
    if (!layer.nInUse || layer.nPriority == -1) return false;
    CDirectDrawSurface* picture = DrawablePicture(layer.nSlot);
    if (!picture || layer.nRate <= 0) return false;
    // Only the local copy is capped; the record keeps its rate.
    const int32_t rate = std::min(layer.nRate, kMaxRate);
    // The view offset moves the layers the opposite way: a layer at 100 with the view at 30 is
    // drawn at 70.
    const int x = ClampPosition(int64_t{layer.nX} - block.nViewX);
    const int y = ClampPosition(int64_t{layer.nY} - block.nViewY);
    const int w = picture->GetWidth(), h = picture->GetHeight();
    if (rate == 100) {
        surface->Blt(x, y, w, h, picture, 0, 0, layer.nBlitMode);
    } else if (layer.nBlitMode == 0) {
        // Scaled about the picture's bottom-right corner, which stays put.
        surface->RotateZoomBlt(x, y, w, h, picture, 0, ZoomOf(rate));
    } else {
        // Returning false also keeps Compose from drawing a highlight for this layer.
        if (masked && !picture->GetAlphaPlane()->IsCreated()) return false;
        surface->ZoomAlphaBlt(x, y, picture, ScaleOf(rate));
    }
    return true;
}

// On failure the plane is left as it was. A mask smaller than the plane changes only the top left
// part, and the rest keeps its earlier values.
bool CGameMain::LoadMaskPlane(CAlphaPlane* plane, std::string_view name) {
    if (!plane) return false;
    CAlphaPlane mask;
    if (mask.Load(name, m_pPictures) != 0) return false;
    plane->Blt(0, 0, mask.GetWidth(), mask.GetHeight(), &mask, 0, 0, 0);
    return true;
}

void CGameMain::DrawHighlight(CDirectDrawSurface* surface, const LayerRecord& layer) {
    const std::string_view file = FieldText(layer.szFile);
    char mask[32] = {};
    if (file.empty() || !m_pSystem || !m_pSystem->LookupHighlight(file, mask)) return;
    CDirectDrawSurface light;
    if (light.Create(kScreenWidth, kScreenHeight, DDSCAPS_SYSTEMMEMORY) != 0) return;
    light.FillRect(0, 0, kScreenWidth, kScreenHeight, 255, 255, 255);
    // This value remains wherever the mask picture does not reach.
    light.GetAlphaPlane()->Fill(128);
    if (LoadMaskPlane(light.GetAlphaPlane(), FieldText(mask)))
        surface->Blt(0, 0, kScreenWidth, kScreenHeight, &light, 0, 0, 2);
    light.Free();
}

void CGameMain::DrawHoveredPlace(CDirectDrawSurface* surface) {
    const GameState* state = LiveState();
    if (!state || state->nSelectionMode != 3) return;
    const int32_t place = state->nHoveredPlace;
    if (place < 0 || place >= kPlaces) return;
    // The frame starts three pixels outside the place's corner: a place at 200, 100 gets it at
    // 197, 97. The pressed look lies 115 rows further down in the parts picture.
    surface->Blt(kPlacePos[place][0] - 3, kPlacePos[place][1] - 3, 326, 115, &m_PlaceParts, 0,
                 m_bLeftButtonHeld ? 115 : 0, 2);
}

// A negative width or height stands for the picture's own. Whether the layer is in use and shown
// is for the caller to test.
void CGameMain::DrawWindowLayer(CDirectDrawSurface* target, const LayerRecord& layer, int width, int height) {
    CDirectDrawSurface* picture = DrawablePicture(layer.nSlot);
    if (!picture) return;
    if (width < 0) width = picture->GetWidth();
    if (height < 0) height = picture->GetHeight();
    target->Blt(ClampPosition(layer.nX), ClampPosition(layer.nY), width, height, picture, 0, 0, layer.nBlitMode);
}

void CGameMain::DrawWindows(CDirectDrawSurface* target, const GameState& state) {
    if (!target) return;
    for (int32_t index : state.nWindowOrder) {
        if (index < 0 || index >= kWindowLayers) continue;
        // In this mode the choices take the layer's turn in the order; in the others it is drawn
        // like any window layer.
        if (index == kChoicesLayer && state.nSelectionMode == 1) {
            m_Select.Draw(target, m_nHoverChoice, m_bLeftButtonHeld);
            continue;
        }
        const LayerRecord& layer = state.windowLayers[index];
        if (layer.nInUse && layer.nShown) DrawWindowLayer(target, layer, -1, -1);
    }
    DrawButtons(target);
}

// Works in two passes: first the page is put back under the windows, then they are drawn. In a
// single pass, restoring one window's area would wipe an overlapping window drawn before it.
void CGameMain::RestoreAndDrawWindows(CDirectDrawSurface* target, const GameState& state) {
    if (!target) return;
    for (int32_t index : state.nWindowOrder) {
        if (index < 0 || index >= kWindowLayers) continue;
        if (index == kChoicesLayer) {
            if (state.nSelectionMode == 1) m_Select.Draw(target, m_nHoverChoice, m_bLeftButtonHeld);
            continue;
        }
        const LayerRecord& layer = state.windowLayers[index];
        const CDirectDrawSurface* picture = DrawablePicture(layer.nSlot);
        // nShown is left out of this test on purpose: a window just hidden must still have its
        // area restored, or its picture would stay on the target.
        if (!layer.nInUse || !picture) continue;
        const int x = ClampPosition(layer.nX), y = ClampPosition(layer.nY);
        target->Blt(x, y, picture->GetWidth(), picture->GetHeight(), &m_Page[0], x, y, 0);
    }
    for (int32_t index : state.nWindowOrder) {
        if (index < 0 || index >= kWindowLayers) continue;
        const LayerRecord& layer = state.windowLayers[index];
        if (!layer.nInUse || !layer.nShown) continue;
        // The choices layer appears here only while a choice is hovered, cut to 400 x 24.
        if (index != kChoicesLayer)
            DrawWindowLayer(target, layer, -1, -1);
        else if (m_nHoverChoice != -1)
            DrawWindowLayer(target, layer, 400, 24);
    }
    DrawButtons(target);
}
