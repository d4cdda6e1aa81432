// The scene's side of the window, choice and sound commands: the windows are
// placed, layered, cleared and redrawn, the choices, mask choices and the
// place selection are offered and picked, and a started sound gets its volume.
#include <algorithm>
#include <cstring>
#include <memory>

#include "game/game_app.h"
#include "game/game_system.h"
#include "game/scene/game_main.h"
#include "game/script/script_text.h"
#include "host/text/sj_literal.h"
#include "host/window/message_box.h"
#include "platform/app/error_log.h"
#include "platform/app/tov_app.h"
#include "screens/confirm_scene.h"
#include "screens/screens.h"
#include "text/message_page.h"
#include "text/text_drawing.h"

namespace {

bool IsWord(std::string_view text, const char* word) { return EqualsWord(text, word); }

// The setting holds a step for each channel, not a volume: the step is looked up first and then
// turned into the value that SetVolume takes.
int32_t Attenuation(const SystemSettings& s, int32_t channel) {
    return VolumeFromStep(ChannelAttenuationStep(s, channel));
}

// Script numbers reach INT32_MIN and INT32_MAX: the sums wrap as 32 bits.
int32_t Wrap(int32_t a, uint32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + b); }

// A name may have up to 31 bytes; one of 32 is logged and refused. The callers test before they
// change the state, so a refused command leaves the layers and places as they were.
bool RefuseName(const char* command, std::string_view what, std::string_view name) {
    if (name.size() < 32) return false;
    g_ErrorLog.Printf("%s: %s name of %zu bytes refused", command, std::string(what).c_str(), name.size());
    return true;
}

// Channels 0 and 1 follow the music switch, 2 to 4 the sound effect switch, and those above the
// voice switch.
int32_t Muted(const SystemSettings& s, int32_t channel) {
    return channel <= 1 ? s.nBgmMuted : channel <= 4 ? s.nSeMuted : s.nVoiceMuted;
}

}  // namespace

// --- windows -----------------------------------------------------------------

int CGameMain::CmdWinFrame(GameState& state) {
    // Layer w is the frame of the current window and layer 3 + w its text area. ON shows both; any
    // other word clears the flag of the frame alone.
    const int32_t w = CurrentWindow(state);
    if (IsWord(Arg(0), "ON")) {
        state.windowLayers[w].nShown = 1;
        state.windowLayers[3 + w].nShown = 1;
    } else {
        state.windowLayers[w].nShown = 0;
    }
    m_nRedrawRequest = 1;
    return 1;
}

// The page is only read here: its picture is drawn again from the cells it holds now, and the name
// plate is shown only if the page has a speaker.
int CGameMain::CmdWinClear(GameState& state) {
    const MessagePage& page = state.pages[CurrentWindow(state)];
    if (CDirectDrawSurface* area = TextAreaPicture(state)) ClearAndDrawMessagePage(area, page, 0, 0, 1);
    // RunScript takes m_Reveal.nCount as the first cell to type. The count goes back to 0 so that
    // the next wait types from the start of the page; a count of 40 left behind would show the
    // first 40 cells at once.
    ClearTextReveal(m_Reveal);
    state.windowLayers[kNamePlateLayer].nShown = page.szSpeaker[0] ? 1 : 0;
    return 1;
}

// "Def" stands for 0 across and 429 down. The text area follows its frame by 114 and 53, so a
// window with both defaults has its text at 114, 482. nWindowPosGiven becomes 1 only if both
// coordinates were given as numbers.
int CGameMain::CmdWinPos(GameState& state) {
    const int32_t w = CurrentWindow(state);
    const bool defX = IsWord(Arg(0), "Def"), defY = IsWord(Arg(1), "Def");
    const int32_t x = defX ? 0 : Num(0), y = defY ? 429 : Num(1);
    SetLayerPos(state.windowLayers[w], x, y);
    SetLayerPos(state.windowLayers[3 + w], Wrap(x, 114), Wrap(y, 53));
    state.nWindowPosGiven = (!defX && !defY) ? 1 : 0;
    return 1;
}

int CGameMain::CmdWinSetPry(GameState& state) {
    for (int i = 0; i < kWindowCount; ++i) {
        // Steps of ten keep the frame and text area of a window next to each other in the order:
        // arguments 2 and 3 give 21 and 20 for one window, 31 and 30 for the other. The product is
        // unsigned so that a huge script number wraps instead of overflowing.
        const uint32_t p = static_cast<uint32_t>(Num(i)) * 10u;
        state.windowLayers[i].nPriority = static_cast<int32_t>(p + 1u);
        state.windowLayers[3 + i].nPriority = static_cast<int32_t>(p);
    }
    SortWindowLayers(state);
    return 1;
}

int CGameMain::CmdWinImage(GameState& state) {
    const int32_t w = CurrentWindow(state);
    LayerRecord& frame = state.windowLayers[w];
    if (RefuseName("WinImage", "picture", Arg(0))) return 0;
    if (!SetLayerImage(frame, Arg(0), m_pPictures)) return 0;
    const CDirectDrawSurface* picture = DrawablePicture(frame.nSlot);
    // The text area gets a picture as large as the new frame. Without a drawable frame picture
    // there is no size to take, and the old text area stays.
    if (picture) SetLayerColor(state.windowLayers[3 + w], picture->GetWidth(), picture->GetHeight(), 128, 128, 128, 128);
    return 1;
}

// Both the Latin and the Japanese word select the novel window; anything else gives the usual one.
// The usual positions agree with the defaults of CmdWinPos: frame at 0, 429 and text at 114, 482.
int CGameMain::CmdWinType(GameState& state) {
    const int32_t w = CurrentWindow(state);
    const bool novel = IsWord(Arg(0), "novel") || Arg(0) == std::string(u8"ノベル"_sj);
    state.nNovelWindow = novel ? 1 : 0;
    const char* picture = novel ? "M_FRAME_C.BMP" : "M_FRAME_A.BMP";
    LayerRecord& frame = state.windowLayers[w];
    // The layer's file name is written here because LoadFramePicture changes only the slot. The
    // field is zeroed first, so no end of a longer earlier name stays behind the new one.
    std::memset(frame.szFile, 0, sizeof frame.szFile);
    CopyToField(frame.szFile, picture);
    LoadFramePicture(frame, picture);
    SetLayerPos(frame, 0, novel ? 0 : 429);
    SetLayerPos(state.windowLayers[3 + w], novel ? 128 : 114, novel ? 252 : 482);
    SetLayerPos(state.windowLayers[kNamePlateLayer], novel ? 128 : 60, novel ? 202 : 450);
    return 1;
}

// Through the slot's record, so that a save names the picture it shows.
void CGameMain::LoadFramePicture(const LayerRecord& frame, const char* picture) {
    const PictureSlot* slot = m_Slots.GetSlot(frame.nSlot);
    if (!slot) {
        g_ErrorLog.Printf("window frame %s: the frame layer has no picture slot", picture);
        return;
    }
    // The slot is given its own present reference count again: the layer goes on holding the same
    // slot, and only the picture in it changes.
    m_Slots.SetPicture(frame.nSlot, slot->nRefCount, picture, m_pPictures);
}

int CGameMain::CmdSystemIcon(GameState& state) {
    // ClickOnBar presses a button only while this is 1.
    state.nSystemIcons = IsWord(Arg(0), "ON") ? 1 : 0;
    return 1;
}

int CGameMain::CmdTw(GameState&) {
    // -1 means that no skipped wait is pending. It is set before the argument is looked at, so
    // that RunScript cannot take up the length of an earlier command.
    m_nSkippedWaitMs = -1;
    if (Arg(0).empty()) return 1;
    // While skipping, the length is only noted. RunScript starts the timer with it if
    // ReadTextCheck ends the skipping on this line, and otherwise passes the wait. A negative
    // length becomes 0, since -1 would read as no wait at all.
    if (m_bSkipping)
        m_nSkippedWaitMs = std::max(Num(0), 0);
    else
        StartTimer(m_TimedWait, Num(0));
    return 1;
}

void CGameMain::RedrawMessageWindows(GameState& state) {
    SortWindowLayers(state);
    for (int i = 0; i < kWindowCount; ++i) {
        CDirectDrawSurface* area = DrawablePicture(state.windowLayers[3 + i].nSlot);
        if (!area) continue;
        // The pages are drawn whole below, so a typing in progress is dropped; its entries would
        // otherwise go on revealing cells that already show.
        ClearTextReveal(m_Reveal);
        ClearAndDrawMessagePage(area, state.pages[i], 0, 0, state.nSelectionMode == 1 ? 0 : 1);
    }
    // This is the highlight that HighlightChoiceUnderMouse moves to the hovered row. Its alpha
    // plane, where it has one, is filled evenly with 128.
    if (CDirectDrawSurface* choices = DrawablePicture(state.windowLayers[kChoicesLayer].nSlot))
        choices->GetAlphaPlane()->FillIfCreated(128);
}

// --- choices -----------------------------------------------------------------

void CGameMain::ShowChoices(GameState& state) {
    ClearMessagePage(state.pages[CurrentWindow(state)]);
    ClearTextReveal(m_Reveal);
    m_Select.LoadBase();
    m_nChoiceMove = 0;
    int32_t row = 0;
    for (int32_t i = 0; i < kTextChoices; ++i) {
        const ChoiceEntry& c = state.choices[i];
        // Empty entries take no row, so rows and entries can differ: with entries 0 and 2 in use,
        // row 1 belongs to entry 2. AddChoice therefore gets both numbers, and TakeChoice turns
        // the hovered row back into the entry with GetRowChoice.
        if (c.szText[0] == 0 || c.nKind != 0) continue;
        m_Select.AddChoice(row++, 800, 600, 452, 0, c.szLabel[0] ? 2 : 1, FieldText(c.szText), i);
    }
    // RunScript enters the selection only for a count above 0; with no usable entry the script
    // simply goes on.
    state.nChoiceCount = row;
}

void CGameMain::ShowMaskChoices(GameState& state) {
    // Colours of an earlier selection must go first, or the mouse could still hit a choice that is
    // no longer offered.
    m_Select.ClearMaskColors();
    int32_t count = 0;
    for (int i = 0; i < kMaskChoices; ++i) {
        const ChoiceEntry& c = state.maskChoices[i];
        if (c.nKind != 1) continue;
        // A mask choice keeps its colour as three bytes inside the text field. They are read
        // unsigned, since a plain char may turn values above 127 negative.
        const auto* rgb = reinterpret_cast<const uint8_t*>(c.szText) + kMaskColorOffset;
        // The colour is set under the entry's own index, without closing gaps: TakeChoice uses the
        // result of MaskHitTest directly as an index into maskChoices.
        m_Select.SetMaskColor(i, rgb[0], rgb[1], rgb[2]);
        ++count;
    }
    state.nMaskChoiceCount = count;
}

// Must run before StopAutoOrSkip, which clears the very modes noted here. With the setting off,
// zeros are noted, so there is nothing to bring back after the pick.
void CGameMain::SaveAutoAndSkipForChoice() {
    SystemSettings& s = Settings();
    if (s.nKeepSkipAutoAfterChoice == 1) {
        m_nSavedSkip = m_bSkipping;
        m_nSavedAuto = s.nAutoMode;
    } else {
        m_nSavedSkip = m_nSavedAuto = 0;
        s.nAutoMode = 0;
    }
}

void CGameMain::RestoreAutoAndSkipAfterChoice() {
    SystemSettings& s = Settings();
    if (s.nKeepSkipAutoAfterChoice != 1) return;
    s.nAutoMode = m_nSavedAuto;
    m_bSkipping = m_nSavedSkip;
    // Skipping runs with frame rate 0, and the flag alone would not set it. StopSkip returns to
    // the usual 30.
    if (m_bSkipping) SetFrameRate(0);
}

int CGameMain::CmdSltRun(GameState& state) {
    // A click still pending from before the choices must not count as a pick in the next frame.
    m_bAdvanceRequest = 0;
    SaveAutoAndSkipForChoice();
    StopAutoOrSkip();
    ShowChoices(state);
    // The backlog gets the choices as one page, a line each.
    auto copy = std::make_unique<GameState>(state);
    // ShowChoices has emptied the live page, and it must stay empty. The lines are therefore
    // written into the page of the copy, which is dropped at the end.
    const int32_t w = CurrentWindow(*copy);
    MessagePage& page = copy->pages[w];
    ClearMessagePage(page);
    const RECT bounds{0, 0, 480, 120};
    for (const ChoiceEntry& c : copy->choices) {
        if (c.szText[0] == 0) continue;
        const std::string text(FieldText(c.szText));
        // The present cell count is the place to write at, so each text goes behind the last one,
        // and the line break after it starts the next line.
        m_pSystem->AppendText(page, PageCellCount(page), copy->styles[w], text.c_str(), bounds);
        m_pSystem->AppendText(page, PageCellCount(page), copy->styles[w], "\n", bounds);
    }
    m_pSystem->PushPageToHistory(*copy);
    return 1;
}

int CGameMain::CmdSltMaskRun(GameState& state) {
    SaveAutoAndSkipForChoice();
    // The order matters: the modes are noted above before they are stopped here. TakeChoice brings
    // them back once a colour is picked.
    StopAutoOrSkip();
    ShowMaskChoices(state);
    return 1;
}

int CGameMain::CmdSltMaskSet(GameState& state) { return m_Select.LoadMask(FieldText(state.szMaskPicture)); }

// An empty script name means a label in the current script. The result is 1 only if the label was
// reached; TakeChoice ends the place selection only then, so a failed jump leaves the places on
// offer.
int CGameMain::Jump(GameState& state, std::string_view script, std::string_view label, int32_t withReturn) {
    const int32_t depth = state.nCallDepth;
    if (withReturn == 1) {
        if (depth < 0) {
            g_ErrorLog.Printf("choice: call stack depth %d is not valid", static_cast<int>(depth));
            return 0;
        }
        // The depth after the push must stay below kCallStackEntries, so the last entry is never
        // filled.
        if (depth + 1 >= kCallStackEntries) {
            host::MessageBox(GetAppWindow(), u8"JumpRのスタック数がオーバーしました。"_sj, "ERROR", MB_OK);
            return 0;
        }
        // The return point is noted before LoadScript, because the state must still name the
        // calling script and its statement.
        std::memset(state.szCallScript[depth], 0, sizeof state.szCallScript[depth]);
        CopyToField(state.szCallScript[depth], FieldText(state.szScript));
        state.nCallStatement[depth] = state.nStatement;
        state.nCallDepth = depth + 1;
    }
    if (!script.empty() && !m_pSystem->LoadScript(state, std::string(script))) {
        if (withReturn == 1) {
            // No return point for a call that never happened.
            std::memset(state.szCallScript[depth], 0, sizeof state.szCallScript[depth]);
            state.nCallStatement[depth] = 0;
            state.nCallDepth = depth;
        }
        return 0;
    }
    return m_pSystem->JumpToLabel(state, label) ? 1 : 0;
}

// --- place selection ------------------------------------------------------------

int CGameMain::CmdSltPlaceAdd(GameState& state) {
    // One handler serves both commands; only the name tells whether the pick is to be a call with
    // a return.
    const bool withReturn = IsWord(m_pSystem->GetCommandNameText(), "SltPlaceAddR");
    const char* command = withReturn ? "SltPlaceAddR" : "SltPlaceAdd";
    const int32_t n = Num(0);
    if (n < 0 || n >= kPlaces) {
        g_ErrorLog.Printf("%s: place %d outside 0..3", command, static_cast<int>(n));
        return 0;
    }
    const std::string &character = Arg(1), &place = Arg(2), &label = Arg(3), &script = Arg(4);
    if (RefuseName(command, "character picture", character) || RefuseName(command, "place picture", place) ||
        RefuseName(command, "label", label) || RefuseName(command, "script", script))
        return 0;
    // Layer 0 holds the map, so place n keeps its character in layer n + 1.
    LayerRecord& layer = state.current.layers[n + 1];
    SetLayerImage(layer, character, m_pPictures);
    ApplyTint(layer);
    // The character stands on the lower edge of the screen with its middle at column 200: a
    // picture 300 wide and 500 high gets x = 200 - 150 = 50 and y = kScreenHeight - 500.
    if (const CDirectDrawSurface* picture = DrawablePicture(layer.nSlot))
        SetLayerPos(layer, 200 - picture->GetWidth() / 2, kScreenHeight - picture->GetHeight());
    PlaceEntry& entry = state.places[n];
    std::memset(&entry, 0, sizeof entry);
    CopyToField(entry.szScript, script);
    CopyToField(entry.szLabel, label);
    CopyToField(entry.szCharacter, character);
    CopyToField(entry.szPlace, place);
    entry.bWithReturn = withReturn ? 1 : 0;
    entry.bUsed = 1;
    MarkImageSeen(character, 0);
    return 1;
}

int CGameMain::CmdSltPlaceDel(GameState& state) {
    const bool all = IsWord(Arg(0), "ALL");
    const int32_t n = all ? 0 : Num(0);
    if (!all && (n < 0 || n >= kPlaces)) {
        g_ErrorLog.Printf("SltPlaceDel: place %d outside 0..3", static_cast<int>(n));
        return 0;
    }
    // With ALL the loop covers every place, otherwise it runs once, for n. Deleting one place
    // leaves nPlaceCount alone; the next SltPlaceRun counts the used places afresh.
    for (int32_t i = all ? 0 : n; i <= (all ? kPlaces - 1 : n); ++i) {
        ClearLayer(state.current.layers[i + 1]);
        PlaceEntry& entry = state.places[i];
        entry.bUsed = 0;
        std::memset(entry.szScript, 0, sizeof entry.szScript);
        std::memset(entry.szLabel, 0, sizeof entry.szLabel);
        std::memset(entry.szCharacter, 0, sizeof entry.szCharacter);
        std::memset(entry.szPlace, 0, sizeof entry.szPlace);
    }
    if (all) state.nPlaceCount = 0;
    return 1;
}

int CGameMain::CmdSltPlaceRun(GameState& state) {
    const std::string& map = Arg(0);
    if (RefuseName("SltPlaceRun", "map", map)) return 0;
    // Nothing is noted for later here: unlike a text or mask choice, the pick of a place does not
    // bring auto mode or skipping back.
    StopAutoOrSkip();
    LayerRecord& background = state.current.layers[0];
    SetLayerImage(background, map, m_pPictures);
    LayerRecord& frame = state.windowLayers[CurrentWindow(state)];
    // The frame's flag and the priorities are saved before they change: the frame is hidden just
    // below and LoadPlaceImages sets the priorities of used places to -1. EndPlaceSelection puts
    // them back.
    state.bSavedFrameShown = static_cast<uint8_t>(frame.nShown);
    for (int i = 0; i < kPlaces; ++i) state.nSavedPriority[i] = state.current.layers[i + 1].nPriority;
    frame.nShown = 0;
    // A new selection starts with no place hovered: the reset and the last
    // pick leave a place number behind, whose frame would show on the map and
    // whose character would stay hidden while the mouse rests on that place.
    state.nHoveredPlace = -1;
    MarkImageSeen(map, 0);
    // The place pictures are painted into the map's own picture, so composing layer 0 shows them
    // without layers of their own.
    LoadPlaceImages(DrawablePicture(background.nSlot), state, 1);
    // The map and the hovered character exist only in the current block.
    ComposePage(&m_Page[0], state.current);
    if (CDirectDrawSurface* back = GetBackBuffer()) {
        // The fade writes into the back buffer, so what the screen shows now is copied first to
        // serve as its starting picture.
        m_Work[1].Blt(0, 0, kScreenWidth, kScreenHeight, back, 0, 0, 0);
        m_Work[0].Blt(0, 0, kScreenWidth, kScreenHeight, &m_Page[0], 0, 0, 0);
        CrossFade(kPlaceSelectionFadeMs, &m_Work[1], &m_Work[0], back, 0, 1);
    }
    return 1;
}

// With draw other than 1 the pictures are only loaded again and the target stays as it is. The
// count of used places goes into the state as well; at 0 RunScript does not start the selection.
int CGameMain::LoadPlaceImages(CDirectDrawSurface* target, GameState& state, int draw) {
    int32_t count = 0;
    for (int i = 0; i < kPlaces; ++i) {
        const PlaceEntry& entry = state.places[i];
        if (!entry.bUsed) continue;
        ++count;
        CDirectDrawSurface& picture = m_PlacePictures[i];
        // The surface may still hold the picture of an earlier selection, which is let go before
        // the new one is loaded.
        picture.Free();
        picture.Load(FieldText(entry.szPlace), m_pPictures);
        // A full slot table leaves the map without a picture to draw into.
        if (draw == 1 && target)
            target->Blt(kPlacePos[i][0], kPlacePos[i][1], kPlaceWidth, kPlaceHeight, &picture, 0, 0, 0);
        // -1 keeps the character back until RaisePlaceUnderMouse gives the hovered place 100.
        state.current.layers[i + 1].nPriority = -1;
    }
    state.nPlaceCount = count;
    return count;
}

void CGameMain::EndPlaceSelection(GameState& state) {
    state.nSelectionMode = 0;
    const int32_t place = state.nHoveredPlace;
    CDirectDrawSurface* background = DrawablePicture(state.current.layers[0].nSlot);
    if (background && place >= 0 && place < kPlaces) {
        // The picked place stays on the map as it looked when clicked.
        CDirectDrawSurface scene;
        // Create returns 0 on success. If it fails, only the picture on the map is left out; the
        // frame and the layers are still put back below.
        if (scene.Create(kScreenWidth, kScreenHeight, DDSCAPS_SYSTEMMEMORY) == 0) {
            // The background is itself layer 0 of this composition, so the scene is put together
            // on a separate surface and then copied over it.
            Compose(&scene, state.current, false);
            background->Blt(0, 0, background->GetWidth(), background->GetHeight(), &scene, 0, 0, 0);
            // The piece from row 115 of m_PlaceParts starts 3 pixels left of and above the place.
            background->Blt(kPlacePos[place][0] - 3, kPlacePos[place][1] - 3, 326, 115, &m_PlaceParts, 0, 115, 2);
        }
    }
    state.windowLayers[CurrentWindow(state)].nShown = state.bSavedFrameShown;
    for (int i = 0; i < kPlaces; ++i) {
        LayerRecord& layer = state.current.layers[i + 1];
        // Hovering has left 100 or -1 here; the value saved by CmdSltPlaceRun takes its place.
        layer.nPriority = state.nSavedPriority[i];
        layer.nX = layer.nY = 0;
        ClearLayer(layer);
    }
}

// --- sound -------------------------------------------------------------------

void CGameMain::SetChannelVolumeFromSettings(int32_t channel) {
    CSoundChannel* c = m_pSystem->GetSoundChannel(channel);
    if (!c) return;
    const int32_t v = Attenuation(Settings(), channel);
    // The channel and its buffer each take a volume, and both get the same one.
    c->SetVolume(v);
    c->GetBuffer()->SetVolume(v);
}

// No fade: the volume from the settings again. "FADES": the script waits for
// the fade, whose duration follows the fade word.
void CGameMain::AfterSoundCommand(int32_t channel, int32_t fadeArg) {
    // fadeArg is the position of the fade word: 4 for SndPlay, 1 for SndStop. "SndStop" with FADES
    // and 1000 holds the script for 1000 ms through m_TimedWait, but not while skipping. With FADE
    // nothing is done here, since setting the volume would cut into the fade.
    const std::string& fade = Arg(fadeArg);
    if (IsWord(fade, "FADES")) {
        if (!m_bSkipping) StartTimer(m_TimedWait, Num(fadeArg + 1));
    } else if (!IsWord(fade, "FADE")) {
        SetChannelVolumeFromSettings(channel);
    }
}

int CGameMain::CmdSndPlay(GameState&) {
    // The interpreter's own lookup: both sides mean the same channel.
    const int32_t channel = CGameSystem::FindChannel(Arg(0));
    if (channel < 0) return 0;
    // New music starts at full volume: a voice lowers it again.
    if (channel <= 1) ClearBgmLowered();
    AfterSoundCommand(channel, 4);
    return 1;
}

int CGameMain::CmdSndStop(GameState&) {
    const int32_t channel = CGameSystem::FindChannel(Arg(0));
    if (channel < 0) return 0;
    AfterSoundCommand(channel, 1);
    return 1;
}

void CGameMain::ApplyVolumes() {
    if (!m_pSystem) return;
    const SystemSettings& s = Settings();
    for (int32_t i = 0; i < kChannelCount; ++i) {
        CSoundChannel* c = m_pSystem->GetSoundChannel(i);
        c->GetBuffer()->SetMute(Muted(s, i));
        c->GetBuffer()->SetVolume(Attenuation(s, i));
        c->SetVolume(Attenuation(s, i));
    }
}

void CGameMain::RefreshSettings() {
    if (!m_pSystem) return;
    // The windows are drawn again only while the scene is active and has a state; mute and volume
    // are applied in either case.
    const bool running = IsActive();
    GameState* state = LiveState();
    if (running && state) RedrawMessageWindows(*state);
    const SystemSettings& s = Settings();
    for (int32_t i = 0; i < kChannelCount; ++i) {
        CSoundBuffer* b = m_pSystem->GetChannelBuffer(i);
        b->SetMute(Muted(s, i));
        b->SetVolume(Attenuation(s, i));
    }
    if (running) m_nRedrawRequest = 1;
}

// --- the return to the title and the player's requests -----------------------

int CGameMain::CmdTitleReturn(GameState&) {
    // The script's return needs no question: its answer is preset to yes.
    GetGameApp()->GetConfirmScene()->SetResult(CConfirmScene::kYes);
    // This only asks for the return. ServeReturnRequest ends the scene in a later frame, not in
    // the middle of the script run that executes the command.
    RequestTitleReturn(IsWord(Arg(0), "MENU"));
    return 1;
}
