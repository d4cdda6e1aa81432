// Starting, stopping, resetting and restoring the scene: the layout a new
// game gets, and the rebuilding of the pictures, windows and sounds from a
// game state (a new one or one read from a save).
#include <algorithm>
#include <cstring>

#include "effects/effects.h"
#include "game/game_app.h"
#include "game/game_system.h"
#include "game/scene/game_main.h"
#include "game/script/script_text.h"
#include "host/display/ddraw.h"
#include "host/text/sj_literal.h"
#include "platform/app/error_log.h"
#include "platform/app/tov_app.h"
#include "platform/app/tov_window.h"
#include "screens/screens.h"
#include "text/history.h"
#include "text/message_page.h"

namespace {

constexpr const char* kFrameA = "M_FRAME_A.BMP";
constexpr const char* kFrameC = "M_FRAME_C.BMP";

void SetSlotRecord(PictureSlot& slot, std::string_view name, int32_t width, int32_t height, uint8_t red,
                   uint8_t green, uint8_t blue) {
    std::memset(&slot, 0, sizeof slot);
    slot.nRefCount = 1;
    CopyToField(slot.szName, name);
    slot.red = red;
    slot.green = green;
    slot.blue = blue;
    slot.nWidth = width;
    slot.nHeight = height;
}

void SetWindowLayer(LayerRecord& layer, int32_t slot, int32_t shown, int32_t inUse, int32_t x, int32_t y) {
    layer.nSlot = slot;
    layer.nShown = shown;
    layer.nInUse = inUse;
    layer.nBlitMode = 2;
    layer.nX = x;
    layer.nY = y;
}

// Each layer once: an order that names one layer twice leaves another undrawn.
bool OrderIsValid(const int32_t* order, int count) {
    bool seen[kWindowLayers] = {};
    for (int i = 0; i < count; ++i) {
        if (order[i] < 0 || order[i] >= count || seen[order[i]]) return false;
        seen[order[i]] = true;
    }
    return true;
}

void ClampSlot(LayerRecord& layer) {
    if (layer.nSlot < -1 || layer.nSlot >= kSlotCount) layer.nSlot = -1;
}

}  // namespace

// Every value that indexes an array comes into range before it is used.
static void BringStateIntoRange(GameState& state) {
    if (state.nCurrentWindow < 0 || state.nCurrentWindow >= kWindowCount) state.nCurrentWindow = 0;
    if (state.nSelectionMode < 0 || state.nSelectionMode > 3) state.nSelectionMode = 0;
    if (state.nHoveredPlace < -1 || state.nHoveredPlace >= kPlaces) state.nHoveredPlace = -1;
    for (LayerBlock* block : {&state.shown, &state.current}) {
        for (LayerRecord& layer : block->layers) ClampSlot(layer);
        if (!OrderIsValid(block->nOrder, kSceneLayers)) CGameMain::SortLayers(*block);
    }
    for (LayerRecord& layer : state.windowLayers) ClampSlot(layer);
    if (!OrderIsValid(state.nWindowOrder, kWindowLayers)) CGameMain::SortWindowLayers(state);
}

int CGameMain::NewGame(const std::string& scriptFile) {
    GameState* statePtr = LiveState();
    if (!statePtr) return 1;
    GameState& state = *statePtr;
    m_pSystem->ResetGameState(state);
    // The scene must not run what an earlier script left.
    if (!m_pSystem->LoadScript(state, scriptFile)) {
        m_pSystem->GetScriptSource().Clear();
        state.nStatement = 0;
    }
    state.nSystemIcons = 0;
    state.nSelectionMode = 0;
    ResetScene();
    m_WindowParts.Load("WIN_PARTS.BMP", m_pPictures);
    m_PlaceParts.Load(u8"場所選択パーツ.bmp"_sj, m_pPictures);

    const SystemSettings& s = Settings();
    std::memset(state.slots, 0, sizeof state.slots);
    const auto windowColor = [](int32_t v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); };
    for (int w = 0; w < kWindowCount; ++w) {
        SetSlotRecord(state.slots[w], kFrameA, 0, 0, windowColor(s.nWindowRed), windowColor(s.nWindowGreen),
                      windowColor(s.nWindowBlue));
        LayerRecord& frame = state.windowLayers[w];
        SetWindowLayer(frame, w, 0, 1, 0, 429);
        CopyToField(frame.szFile, kFrameA);
        SetSlotRecord(state.slots[3 + w], CPictureSlotTable::BlankName(), 800, 600, 0, 0, 0);
        SetWindowLayer(state.windowLayers[3 + w], 3 + w, w == 0, w == 0, 114, 482);
    }
    SetSlotRecord(state.slots[9], CPictureSlotTable::BlankName(), 480, 23, 200, 200, 200);
    SetWindowLayer(state.windowLayers[kChoicesLayer], 9, 0, 1, 0, 0);
    SetSlotRecord(state.slots[kNamePlateSlot], CPictureSlotTable::BlankName(), 200, 50, 200, 200, 200);
    SetWindowLayer(state.windowLayers[kNamePlateLayer], kNamePlateSlot, 1, 1, 83, 452);
    state.windowLayers[kNamePlateLayer].nPriority = 0;
    SetSlotRecord(state.slots[6], CPictureSlotTable::BlankName(), 800, 600, 0, 0, 0);
    SetSlotRecord(state.slots[7], CPictureSlotTable::BlankName(), 800, 600, 0, 0, 0);
    state.shown.layers[0].nSlot = 6;
    state.current.layers[0].nSlot = 7;
    std::memset(state.szReserved103980, 0, sizeof state.szReserved103980);
    // The reset leaves the orders zeroed; every layer at priority 100 puts the
    // background first, then the character slots in turn.
    SortLayers(state.current);
    SortLayers(state.shown);
    SortWindowLayers(state);

    // The restore composes both pages from these blocks, and nothing after
    // that in it touches their pictures: composing again would give the same.
    RestoreScene(state);
    m_bPageWait = 0;
    return 1;
}

CMesWinDraw* CGameMain::MessageWindowTask() {
    if (!m_pMesWinDraw) m_pMesWinDraw = GetGameApp()->GetMesWinDraw();
    return m_pMesWinDraw;
}

CTaskList* CGameMain::TaskList() const {
    return m_pTaskList ? m_pTaskList : GetApp()->GetTaskList();
}

void CGameMain::BindWeather() {
    if ((m_pRain && m_pSnow && m_pLeaves) || !GetApp()) return;
    CGameApp* app = GetGameApp();
    m_pRain = app->GetRainEffect();
    m_pSnow = app->GetSnowEffect();
    m_pLeaves = app->GetLeafEffect();
}

// Every weather comes back with 120 particles and the camera, direction and
// wind of its record; an interval the record never got keeps the effect's own.
void CGameMain::RestartWeather(const GameState& state) {
    BindWeather();
    CDirectDrawSurface* back = GetBackBuffer();
    CAlphaPlane* mask = m_WeatherMask.GetAlphaPlane();
    auto restore = [](auto* effect, const WeatherRecord& record) {
        if (record.nUpdateInterval > 0) effect->SetUpdateInterval(record.nUpdateInterval);
        effect->SetCameraPosition(static_cast<float>(record.nCamera[0]), static_cast<float>(record.nCamera[1]),
                                  static_cast<float>(record.nCamera[2]));
        effect->SetCameraDirection(record.nDirection[0], record.nDirection[1], record.nDirection[2]);
    };
    auto wind = [](CSnowEffect* effect, const WeatherRecord& record) {
        effect->SetWindDirection(static_cast<float>(record.nWind[0]), static_cast<float>(record.nWind[1]),
                                 static_cast<float>(record.nWind[2]));
    };
    if (m_pRain) {
        m_pRain->Stop();
        if (state.rain.nOn) {
            m_pRain->Start(120, back, mask, 0);
            restore(m_pRain, state.rain);
        }
    }
    if (m_pSnow) {
        m_pSnow->Stop();
        if (state.snow.nOn) {
            m_pSnow->Start(120, back, FieldText(state.snow.szPicture), mask, 0);
            restore(m_pSnow, state.snow);
            wind(m_pSnow, state.snow);
        }
    }
    if (m_pLeaves) {
        m_pLeaves->Stop();
        if (state.leaves.nOn) {
            m_pLeaves->Start(120, back, 0, mask, 0);
            restore(m_pLeaves, state.leaves);
            wind(m_pLeaves, state.leaves);
        }
    }
}

int CGameMain::Start() {
    SetRemoved(0);
    CMessageTargetList* targets = GetApp()->GetWindow()->GetTargetList();
    if (!targets->IsListed(this)) targets->Register(this, 0);
    m_bKilled = 0;
    CTaskList* list = TaskList();
    if (!list->HasTask(this)) list->AddTask(this, kPriorityScene);
    m_WaitLink.SetBlocked(0);
    m_nSceneState = 0;
    SetFrameRate(30);
    if (CMesWinDraw* task = MessageWindowTask()) {
        task->Bind(this);
        task->StartIn(*list);
    }
    SetMessageWindowEnabled(1);
    ResetButtonState();
    m_bBarOpen = 0;
    return 1;
}

int CGameMain::Stop() {
    SetRemoved(1);
    m_bKilled = 1;
    m_WaitLink.SetBlocked(1);
    m_nSceneState = 1;
    ResetScene();
    return 1;
}

int CGameMain::IsActive() const {
    return TaskList()->HasTask(this) && !m_bKilled;
}

void CGameMain::ResetScene() {
    ReleaseSurfaces();
    m_Slots.ClearAll();
    if (m_pSystem) m_pSystem->StopAllChannels();
    BindWeather();
    if (m_pRain) m_pRain->Stop();
    if (m_pSnow) m_pSnow->Stop();
    if (m_pLeaves) m_pLeaves->Stop();
    m_bWindowsDirty = 0;
    m_bAdvanceRequest = 0;
    m_bBarRequest = 0;
    m_bPageWait = 0;
    m_bEndFlag = 0;
    m_bScriptEnd = 0;
    m_nReturnRequest = 0;
    m_bSystemScreenRequest = 0;
    m_bBacklogRequest = 0;
    m_nRedrawRequest = 0;
    m_nRevealState = 0;
    m_nSceneState = 0;
    m_nHoverChoice = -1;
    if (m_pSystem) StopAutoOrSkip();
    // With auto mode on the call above only ended auto mode; skip mode ends
    // here, through the path that paces the display again.
    StopSkip();
    SetMessageWindowEnabled(1);
    m_nPendingCommand = 0;
    m_TimedWait = TimerRecord{};
    m_AutoWait = TimerRecord{};
    ClearBgmLowered();
    if (m_pSystem) {
        const SystemSettings& s = Settings();
        for (int i = 0; i < kChannelCount; ++i)
            m_pSystem->GetChannelBuffer(i)->SetVolume(VolumeFromStep(ChannelAttenuationStep(s, i)));
    }
    if (GetApp()) GetGameApp()->GetTitleScreen()->BuildBackground();
}

// The slot holds the picture of that name as the restore loaded it, and none of
// the steps since drew on it (the colour background, the tints, the message
// windows): loading it again would give the same picture.
bool CGameMain::HoldsRestoredPicture(const GameState& state, int32_t slot, std::string_view picture) {
    const PictureSlot* record = m_Slots.GetSlot(slot);
    const CDirectDrawSurface* surface = m_Slots.GetSurface(slot);
    if (!record || !surface || record->nRefCount <= 0 || FieldText(record->szName) != picture ||
        !surface->HasPixels() || surface->GetFileName() != picture)
        return false;
    const LayerRecord& background = state.current.layers[0];
    if (background.szFile[0] == 0 && background.nSlot == slot) return false;
    for (int i = 1; i < kSceneLayers; ++i)
        if (state.current.layers[i].tint[0] != 0 && state.current.layers[i].nSlot == slot) return false;
    for (int i = 0; i < kWindowCount; ++i)
        if (state.windowLayers[3 + i].nSlot == slot) return false;
    return state.windowLayers[kChoicesLayer].nSlot != slot;
}

// The restore composes the pages whole before anything reads them, so the
// grey they start with is never seen and is not painted. They and the frame,
// which the first redraw fills, are written whole at once: laid out for that,
// they take blocks the start readied where it has them, and their first
// frame does not fault page after page.
void CGameMain::CreateSceneSurfaces() {
    {
        host::WholeSurfaces whole;
        for (CDirectDrawSurface& page : m_Page) page.Create(kScreenWidth, kScreenHeight, DDSCAPS_SYSTEMMEMORY);
        m_Frame.Create(kScreenWidth, kScreenHeight, DDSCAPS_SYSTEMMEMORY);
    }
    for (CDirectDrawSurface& work : m_Work) work.Create(kScreenWidth, kScreenHeight, DDSCAPS_SYSTEMMEMORY);
    m_WeatherMask.Create(kScreenWidth, kScreenHeight, DDSCAPS_SYSTEMMEMORY);
    m_WeatherMask.GetAlphaPlane()->FillIfCreated(0);
}

// The current window's frame as its type has it, and its text area and name
// plate where that frame has them.
void CGameMain::RestoreWindowFrame(GameState& state) {
    const int32_t w = CurrentWindow(state);
    const bool novel = state.nNovelWindow == 1;
    LayerRecord& frame = state.windowLayers[w];
    std::memset(frame.szFile, 0, sizeof frame.szFile);
    CopyToField(frame.szFile, novel ? kFrameC : kFrameA);
    SetLayerPos(frame, 0, novel ? 0 : 429);
    if (!HoldsRestoredPicture(state, frame.nSlot, novel ? kFrameC : kFrameA))
        LoadFramePicture(frame, novel ? kFrameC : kFrameA);
    SetLayerPos(state.windowLayers[3 + w], novel ? 128 : 114, novel ? 252 : 482);
    SetLayerPos(state.windowLayers[kNamePlateLayer], novel ? 128 : 60, novel ? 202 : 450);
}

// The choices the state was offering, offered again.
void CGameMain::OfferChoicesAgain(GameState& state) {
    if (state.nSelectionMode == 1 || state.nSelectionMode == 2) {
        // The choice offered again keeps the run's auto mode and no skipping,
        // not the values of the run's last choice.
        m_nSavedAuto = Settings().nAutoMode;
        m_nSavedSkip = 0;
    }
    if (state.nSelectionMode == 1) {
        ShowChoices(state);
    } else if (state.nSelectionMode == 2) {
        // The mask is no part of a save.
        m_Select.LoadMask(FieldText(state.szMaskPicture));
        ShowMaskChoices(state);
    }
}

// The channels' sounds: the looping ones play again, the others are only
// loaded.
void CGameMain::RestoreChannels(const GameState& state) {
    for (int i = 0; i < kChannelCount; ++i) {
        CSoundChannel* c = m_pSystem->GetSoundChannel(i);
        if (c->GetBuffer()->IsPlaying()) c->Stop();
        const ChannelRecord& r = state.channels[i];
        const std::string name(FieldText(r.szFile));
        if (name.empty()) continue;
        if (r.nLooping == 1)
            c->Play(2, name, r.nLoop);
        else
            c->Load(2, name);
    }
}

int CGameMain::RestoreScene(GameState& state) {
    if (!m_pSystem) return 1;
    BringStateIntoRange(state);
    // The scene shows the state as last composed.
    int32_t oldShown[kSceneLayers];
    for (int i = 0; i < kSceneLayers; ++i) oldShown[i] = state.shown.layers[i].nSlot;
    state.shown = state.current;

    CreateSceneSurfaces();

    // The pictures, and the shown block's references moved as "UpDate" does.
    m_Slots.RestoreRecords(state.slots, m_pPictures);
    for (int i = 0; i < kSceneLayers; ++i) {
        if (state.current.layers[i].nSlot != -1) m_Slots.AddRef(state.current.layers[i].nSlot);
        if (oldShown[i] != -1) m_Slots.Release(oldShown[i]);
    }

    // A colour background.
    LayerRecord& background = state.current.layers[0];
    if (background.szFile[0] == 0) {
        if (CDirectDrawSurface* p = DrawablePicture(background.nSlot))
            p->FillRect(0, 0, p->GetWidth(), p->GetHeight(), background.color[0], background.color[1],
                        background.color[2]);
        state.current.layers[0].nBlitMode = 0;
        state.shown.layers[0].nBlitMode = 0;
    }
    // Tints, in both drawing modes.
    for (int i = 1; i < kSceneLayers; ++i) ApplyTint(state.current.layers[i]);
    // The message windows' pages as the state holds them.
    RedrawMessageWindows(state);
    RestoreWindowFrame(state);
    // The place parts; in place selection the places go onto the maps again.
    m_PlaceParts.Load(u8"場所選択パーツ.bmp"_sj, m_pPictures);
    if (state.nSelectionMode == 3) {
        LoadPlaceImages(DrawablePicture(state.current.layers[0].nSlot), state, 1);
        LoadPlaceImages(DrawablePicture(state.shown.layers[0].nSlot), state, 1);
    }
    // The pages, and the choices offered again.
    ComposePage(&m_Page[0], state.shown);
    ComposePage(&m_Page[1], state.current);
    OfferChoicesAgain(state);
    // The speaker's name plate.
    DrawNamePlate(state);
    // The weather's mask.
    if (state.szWeatherMask[0])
        LoadMaskPlane(m_WeatherMask.GetAlphaPlane(), FieldText(state.szWeatherMask));
    else
        m_WeatherMask.GetAlphaPlane()->FillIfCreated(0);
    // The weather that was running.
    RestartWeather(state);
    RestoreChannels(state);
    // The settings applied again: the channels' mutes and volumes among them.
    RefreshSettings();
    // The restored page waits for a click, shown whole; the backlog starts
    // empty and skipping stops.
    m_bPageWait = 1;
    m_nRevealState = 0;
    if (CHistory* history = m_pSystem->GetHistory()) history->ClearRing();
    StopSkip();
    return 1;
}
