// The command executor and the scene's side of the picture commands: the
// background, the five character slots, their positions, zoom, tint and
// drawing order, the view offset, the overlay and the reversal.
#include <algorithm>
#include <cstring>

#include "game/game_system.h"
#include "game/scene/game_main.h"
#include "game/script/script_text.h"
#include "platform/app/error_log.h"
#include "platform/files/archive.h"

namespace {

// Arguments beyond these are never read by the scene.
constexpr int32_t kSceneArguments = 20;

// True means the name was refused, so the caller must return before it changes any state. The
// limit is the 32-byte name field less one byte for the closing zero: 31 bytes pass, 32 are
// refused. CmdMirelEffect relies on the same limit for szOverlay, which is equally long.
bool RefuseLongName(std::string_view command, std::string_view name) {
    if (name.size() < sizeof(LayerRecord::szFile)) return false;
    g_ErrorLog.Printf("%s: picture name of %zu bytes refused", std::string(command).c_str(), name.size());
    return true;
}

}  // namespace

// The first match wins, and the pointer stays valid because the table is static. Two names may
// share a handler, as BgSetARGB and ChrSetARGB do; there the first argument picks the layer.
const CGameMain::SceneCommand* CGameMain::FindCommand(std::string_view name) {
    static constexpr SceneCommand kCommands[] = {
        {"BgSet", &CGameMain::CmdBgSet},
        {"ChrSet", &CGameMain::CmdChrSet},
        {"BgSetColor", &CGameMain::CmdBgSetColor},
        {"BgSetXY", &CGameMain::CmdBgSetXY},
        {"ChrSetXY", &CGameMain::CmdChrSetXY},
        {"BgSetRate", &CGameMain::CmdBgSetRate},
        {"BgSetARGB", &CGameMain::CmdSetArgb},
        {"ChrSetARGB", &CGameMain::CmdSetArgb},
        {"ChrSetPry", &CGameMain::CmdChrSetPry},
        {"ChrDel", &CGameMain::CmdChrDel},
        {"MirelEffect", &CGameMain::CmdMirelEffect},
        {"Reversal", &CGameMain::CmdReversal},
        {"UpDate", &CGameMain::CmdUpDate},
        {"Effect", &CGameMain::CmdEffect},
        {"WeatherMask", &CGameMain::CmdWeatherMask},
        {"Rain", &CGameMain::CmdRain},
        {"RainPow", &CGameMain::CmdRainPow},
        {"Snow", &CGameMain::CmdSnow},
        {"SnowPow", &CGameMain::CmdSnowPow},
        {"SnowSpeed", &CGameMain::CmdSnowSpeed},
        {"CameraPosition", &CGameMain::CmdCameraPosition},
        {"CameraDirection", &CGameMain::CmdCameraDirection},
        {"WindDirection", &CGameMain::CmdWindDirection},
        {"Leaf", &CGameMain::CmdLeaf},
        {"LeafPow", &CGameMain::CmdLeafPow},
        {"MoviePlay", &CGameMain::CmdMoviePlay},
        {"Date", &CGameMain::CmdDate},
        {"PlayStart", &CGameMain::CmdPlayStart},
        {"PlayEnd", &CGameMain::CmdPlayEnd},
        {"WinFrame", &CGameMain::CmdWinFrame},
        {"WinClear", &CGameMain::CmdWinClear},
        {"TW", &CGameMain::CmdTw},
        {"WinPos", &CGameMain::CmdWinPos},
        {"WinSetPry", &CGameMain::CmdWinSetPry},
        {"WinImage", &CGameMain::CmdWinImage},
        {"WinType", &CGameMain::CmdWinType},
        {"SystemIcon", &CGameMain::CmdSystemIcon},
        {"SltRun", &CGameMain::CmdSltRun},
        {"SltMaskRun", &CGameMain::CmdSltMaskRun},
        {"SltMaskSet", &CGameMain::CmdSltMaskSet},
        {"SndPlay", &CGameMain::CmdSndPlay},
        {"SndStop", &CGameMain::CmdSndStop},
        {"TitleReturn", &CGameMain::CmdTitleReturn},
        {"SltPlaceAdd", &CGameMain::CmdSltPlaceAdd},
        {"SltPlaceAddR", &CGameMain::CmdSltPlaceAdd},
        {"SltPlaceDel", &CGameMain::CmdSltPlaceDel},
        {"SltPlaceRun", &CGameMain::CmdSltPlaceRun},
    };
    for (const SceneCommand& c : kCommands)
        if (EqualsWord(name, c.name)) return &c;
    return nullptr;
}

// An unknown name gives 0, the same value that handlers such as CmdBgSet return when they refuse
// their arguments.
int CGameMain::ExecuteCommand(GameState& state) {
    if (!m_pSystem) return 0;
    const std::string& name = m_pSystem->GetCommandNameText();
    // The length given to substr is an upper limit, so a shorter name passes whole and only a
    // longer one is cut before the lookup.
    const SceneCommand* command = FindCommand(std::string_view(name).substr(0, kCommandBufferSize));
    return command ? (this->*command->proc)(state) : 0;
}

// The result is a reference, so the fallback has to be a static string that outlives the call.
// Index 19 is the last one read; 20 and above give the empty string.
const std::string& CGameMain::Arg(int32_t k) const {
    static const std::string kEmpty;
    return (m_pSystem && k < kSceneArguments) ? m_pSystem->GetArgumentText(k) : kEmpty;
}

int32_t CGameMain::Num(int32_t k) const { return m_pSystem ? m_pSystem->EvalOperand(Arg(k)) : -1; }

// Slot 0 maps to layers[1] and slot 4 to layers[5], because layers[0] is the background. Any other
// number gives null, which callers must test.
LayerRecord* CGameMain::CharacterLayer(GameState& state, int32_t slot) {
    return (slot >= 0 && slot < kCharacterSlots) ? &state.current.layers[slot + 1] : nullptr;
}

// Here -1 means the background, while CharacterLayer alone would reject it. Other numbers outside
// the slots, such as -2 or 5, still give null.
LayerRecord* CGameMain::ArgbLayer(GameState& state, int32_t slot) {
    return slot == -1 ? &state.current.layers[0] : CharacterLayer(state, slot);
}

int CGameMain::MarkImageSeen(std::string_view name, int) {
    if (!m_pPictures || !m_pSystem) return 0;
    const CArchiveEntry* entry = m_pPictures->Find(std::string(name));
    if (!entry) return 0;
    // The archive index is unsigned and the flag index signed; without the cap a large value could
    // turn negative in the cast.
    const uint32_t index = std::min<uint32_t>(entry->dwIndex, INT32_MAX);
    m_pSystem->GetSystemData().SetSeenFlag(static_cast<int32_t>(index), 1);
    return 1;
}

// The tint is drawn into the pixels of the layer's slot, so this must run after the picture is
// loaded and once per load. The alpha decides whether anything happens; nTintOn is not consulted.
void CGameMain::ApplyTint(const LayerRecord& layer) {
    // Tint has a twin in GDI mode, so both modes show the same picture.
    if (layer.tint[0] == 0) return;
    if (CDirectDrawSurface* picture = DrawablePicture(layer.nSlot))
        picture->Tint(layer.tint[0], layer.tint[1], layer.tint[2], layer.tint[3]);
}

// The length test comes first, so a refused name leaves the background as it was.
int CGameMain::CmdBgSet(GameState& state) {
    const std::string& file = Arg(0);
    if (RefuseLongName("BgSet", file)) return 0;
    SetLayerImage(state.current.layers[0], file, m_pPictures);
    MarkImageSeen(file, 0);
    return 1;
}

int CGameMain::CmdChrSet(GameState& state) {
    LayerRecord* layer = CharacterLayer(state, Num(0));
    const std::string& file = Arg(1);
    if (!layer || RefuseLongName("ChrSet", file)) return 0;
    SetLayerImage(*layer, file, m_pPictures);
    // The tint lives in the layer record, not in the picture file, so it has to be applied again
    // to the newly set picture.
    ApplyTint(*layer);
    MarkImageSeen(file, 0);
    return 1;
}

int CGameMain::CmdBgSetColor(GameState& state) {
    SetLayerColor(state.current.layers[0], kScreenWidth, kScreenHeight, Num(0), Num(1), Num(2), 255);
    return 1;
}

// Writes the view offset and not layers[0].nX and nY, so the background's own position in its
// record stays unchanged.
int CGameMain::CmdBgSetXY(GameState& state) {
    state.current.nViewX = Num(0);
    state.current.nViewY = Num(1);
    return 1;
}

int CGameMain::CmdChrSetXY(GameState& state) {
    LayerRecord* layer = CharacterLayer(state, Num(0));
    if (!layer) return 0;
    SetLayerPos(*layer, Num(1), Num(2));
    // The zoom argument is optional, and leaving it out resets the zoom: a character at 150 that
    // is moved with three arguments goes back to 100.
    layer->nRate = Arg(3).empty() ? 100 : Num(3);
    return 1;
}

int CGameMain::CmdBgSetRate(GameState& state) {
    state.current.layers[0].nRate = EqualsWord(Arg(0), "Def") ? 100 : Num(0);
    return 1;
}

// Takes the slot, then alpha, red, green and blue. The order is fixed: record the tint, restore an
// untinted picture, then draw the tint on it.
int CGameMain::CmdSetArgb(GameState& state) {
    LayerRecord* layer = ArgbLayer(state, Num(0));
    if (!layer) return 0;
    // Only the low eight bits of each number are kept, so 300 is stored as 44.
    for (int k = 0; k < 4; ++k) layer->tint[k] = static_cast<uint8_t>(Num(1 + k));
    // Alpha 0 switches the tint off. The picture is still restored below and ApplyTint then
    // returns at once, which is how an earlier tint disappears.
    layer->nTintOn = layer->tint[0] != 0;
    // Reloading first keeps tints from adding up.
    if (layer->szFile[0] != '\0') {
        // Copied out first, because the text lies inside the layer that SetLayerImage is about to
        // change.
        const std::string file(FieldText(layer->szFile));
        SetLayerImage(*layer, file, m_pPictures);
    } else {
        // A colour picture has no file to reload: rebuild it from what the
        // layer and its blank slot recorded. Without a slot there is nothing.
        const PictureSlot* slot = m_Slots.GetSlot(layer->nSlot);
        if (!slot || !CPictureSlotTable::IsBlankName(FieldText(slot->szName))) return 1;
        // Size and colour are copied to locals because slot points into the table and the colour
        // lies in the layer, both of which the rebuild may overwrite.
        const int32_t w = slot->nWidth, h = slot->nHeight;
        const uint8_t r = layer->color[0], g = layer->color[1], b = layer->color[2];
        SetLayerColor(*layer, w, h, r, g, b, 255);
    }
    ApplyTint(*layer);
    return 1;
}

// The arguments list character slots, and the position in the list becomes the priority. With 2,
// 0, -1, -1, -1, slot 2 gets 1 and slot 0 gets 2, so slot 0 is drawn earlier and slot 2 lies over
// it. Characters not listed keep the -1 from the first loop and are not drawn. A slot named twice
// keeps its later, higher number.
int CGameMain::CmdChrSetPry(GameState& state) {
    for (int32_t slot = 0; slot < kCharacterSlots; ++slot) state.current.layers[slot + 1].nPriority = -1;
    for (int32_t i = 1; i <= kCharacterSlots; ++i)
        if (LayerRecord* layer = CharacterLayer(state, Num(i - 1))) layer->nPriority = i;
    return 1;
}

int CGameMain::CmdChrDel(GameState& state) {
    // Tested before the argument is read as a slot number. The loop starts at layers[1], so ALL
    // leaves the background in place.
    if (EqualsWord(Arg(0), "ALL")) {
        for (int32_t slot = 0; slot < kCharacterSlots; ++slot) ClearLayer(state.current.layers[slot + 1]);
        return 1;
    }
    LayerRecord* layer = CharacterLayer(state, Num(0));
    if (!layer) return 0;
    ClearLayer(*layer);
    return 1;
}

int CGameMain::CmdMirelEffect(GameState& state) {
    LayerBlock& block = state.current;
    if (EqualsWord(Arg(0), "ON")) {
        const std::string& file = Arg(1);
        // Checked before the switch is set, so a refused name leaves the current overlay and its
        // state untouched.
        if (RefuseLongName("MirelEffect", file)) return 0;
        block.nOverlayOn = 1;
        // Clearing the whole field first removes the rest of a longer old name and supplies the
        // closing zero, since memcpy copies only the name's own bytes.
        std::memset(block.szOverlay, 0, sizeof block.szOverlay);
        std::memcpy(block.szOverlay, file.data(), file.size());
    } else {
        // Any word other than ON ends up here, and the name is dropped together with the switch.
        block.nOverlayOn = 0;
        std::memset(block.szOverlay, 0, sizeof block.szOverlay);
    }
    return 1;
}

int CGameMain::CmdReversal(GameState& state) {
    state.current.nReversalOn = EqualsWord(Arg(0), "ON") ? 1 : 0;
    return 1;
}
