// The reset of the game state for a new game.
#include <cstring>

#include "game/game_system.h"
#include "game/script/script_text.h"
#include "host/text/sj_literal.h"
#include "text/history.h"
#include "text/message_page.h"

namespace {

// Zeroes the bytes of the state from first up to (not including) end.
void ZeroRange(GameState& state, size_t first, size_t end) {
    // Every field declared between the two offsets is cleared: rain up to reserved98400 is 98400 -
    // 98160 = 240 bytes, the three weather records. Moving a field into or out of a range changes
    // what is reset.
    std::memset(reinterpret_cast<uint8_t*>(&state) + first, 0, end - first);
}

}  // namespace

// Works field by field instead of wiping the whole record, so a field that is neither named nor
// inside a cleared range keeps its value, such as nCurrentWindow, nSelectionMode and the picture
// slots.
int CGameSystem::ResetGameState(GameState& state) {
    for (int w = 0; w < kWindowCount; ++w) {
        ClearMessagePage(state.pages[w]);
        MessageStyle& style = state.styles[w];
        std::memset(&style, 0, sizeof style);
        style.red = style.green = style.blue = 255;
        style.nFontWidth = style.nFontHeight = 22;
        CopyToField(style.szFace, u8"ＭＳ ゴシック"_sj);
        WindowFrameNote& note = state.frames[w];
        note.nShown = 0;
        std::memset(note.nReserved, 0, sizeof note.nReserved);
        std::memset(note.reserved, 0, sizeof note.reserved);
        std::memset(note.reserved2, 0, sizeof note.reserved2);
    }
    state.nReserved64300 = 0;
    std::memset(state.reserved64304, 0, sizeof state.reserved64304);
    state.nReserved64308 = 0;
    // The history lives outside GameState, so clearing the pages does not empty it.
    if (m_pHistory) m_pHistory->ClearRing();

    std::memset(state.szScript, 0, sizeof state.szScript);
    state.nScriptText = 0;
    state.nStatement = 0;
    std::memset(state.szSceneTitle, 0, sizeof state.szSceneTitle);
    state.bChoiceRun = 0;
    std::memset(state.choices, 0, sizeof state.choices);
    std::memset(state.maskChoices, 0, sizeof state.maskChoices);
    std::memset(state.szCallScript, 0, sizeof state.szCallScript);
    std::memset(state.nCallStatement, 0, sizeof state.nCallStatement);
    state.nCallDepth = 0;
    std::memset(state.channels, 0, sizeof state.channels);
    ZeroRange(state, offsetof(GameState, rain), offsetof(GameState, reserved98400));
    // The reserved name and areas from 98400, their sizes being unknown, as one.
    ZeroRange(state, offsetof(GameState, reserved98400), offsetof(GameState, reserved99080));
    state.nWindowsShown = 0;
    // Starts at 1, unlike the two window fields beside it.
    state.nWindowPosGiven = 1;
    state.nNovelWindow = 0;
    // The reserved name and the whole place block: hovered place, count,
    // entries, saved priorities and saved frame shown.
    ZeroRange(state, offsetof(GameState, szReserved103980), offsetof(GameState, bSpeedOverride));
    state.bSpeedOverride = 0;
    std::memset(state.padding104569, 0, sizeof state.padding104569);
    state.nOverrideSpeed = 0;

    for (LayerBlock* block : {&state.shown, &state.current}) {
        // The wipe has to come first: it would turn the -1 set below into 0, which is a valid
        // index into the picture slots 0 to 99.
        std::memset(block, 0, sizeof *block);
        for (LayerRecord& layer : block->layers) {
            layer.nSlot = -1;
            layer.nPriority = 100;
        }
    }
    // Unlike the two blocks above, these records are not wiped; just the fields listed here are
    // written.
    for (int i = 0; i < 8; ++i) {
        LayerRecord& layer = state.windowLayers[i];
        layer.nShown = 0;
        layer.nInUse = 0;
        layer.nBlitMode = 0;
        layer.nSlot = -1;
        layer.nX = layer.nY = 0;
        // Layer 6 starts at priority -1, the other seven at 100.
        layer.nPriority = i == 6 ? -1 : 100;
        layer.nRate = 0;
    }
    // Script variables are not part of GameState either, so their locals are reset separately.
    GetVariables().ResetLocals();
    return 1;
}

int CGameSystem::ResetGame() {
    // Without a state nothing is reset and the result is 0.
    GameState* state = m_SystemData.GetState();
    return state ? ResetGameState(*state) : 0;
}
