// Save files as a player may share them. The input is either a whole file
// (first byte 0xFF: the rest is taken as it is, whatever its size) or a list
// of patches to a save of a new game: 4 bytes each, a 24-bit offset into the
// file and the plain byte to put there, which is scrambled in place (the key
// byte for body byte i is key[i mod 8] + (i / 8)(i mod 8 + 1)), so the
// patches reach every field. A save that is
// taken must leave every text terminated and every count in range, and the
// scene must draw it without reading out of bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "game/game_system.h"
#include "game/scene/game_main.h"
#include "host/system/system.h"
#include "platform/draw/direct_draw_manager.h"
#include "platform/files/archive.h"
#include "platform/files/scramble_keys.h"

namespace {

template <size_t N>
void CheckText(const char (&field)[N]) {
    if (strnlen(field, N) >= N) std::abort();
}

void CheckState(const GameState& s) {
    CheckText(s.szScript);
    CheckText(s.szSceneTitle);
    for (const MessagePage& page : s.pages) {
        CheckText(page.szSpeaker);
        for (const auto& voice : page.szVoice) CheckText(voice);
        for (const MessageChar& cell : page.cells) CheckText(cell.text);
        if (page.nCharCount < 0 || page.nCharCount > kPageCells) std::abort();
        if (page.nFirstBacklogCell < 0 || page.nFirstBacklogCell > page.nCharCount) std::abort();
    }
    for (const ChoiceEntry& c : s.choices) CheckText(c.szText);
    for (const auto& name : s.szCallScript) CheckText(name);
    for (const LayerRecord& l : s.current.layers) CheckText(l.szFile);
    for (const PictureSlot& slot : s.slots) CheckText(slot.szName);
    if (s.nCurrentWindow < 0 || s.nCurrentWindow > 2 || s.nCallDepth < 0 || s.nCallDepth > 99) std::abort();
    if (s.nSelectionMode < 0 || s.nSelectionMode > 3 || s.nPlaceCount < 0 || s.nPlaceCount > 4) std::abort();
}

struct World {
    CArchive pictures;  // never opened: no picture name reaches the disk
    CGameSystem system;
    CGameMain scene;
    CDirectDrawSurface page;
    std::vector<uint8_t> saved;  // a new game's save, body scrambled

    World() {
        host::SetDiagEcho(false);
        CVariableTable& vars = system.GetVariables();
        vars.Define(0, "G_keep", 5, 0, 10);
        vars.Define(1, "local", 5, -3, 3);
        vars.SetCount(2);
        system.GetSystemData().AllocStateBuffers();
        scene.Bind(&system, &pictures);
        page.Create(16, 12, DDSCAPS_SYSTEMMEMORY);
        auto state = std::make_unique<GameState>();
        std::memset(state.get(), 0, sizeof *state);
        system.ResetGameState(*state);
        saved.assign(kSaveFileSize, 0);
        std::memcpy(saved.data() + sizeof(SaveHeader), state.get(), sizeof *state);
        CSystemData::Scramble(0, kDefaultSaveKey, saved.data() + sizeof(SaveHeader), kSaveBodySize);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static World* world = new World;
    CSystemData& system = world->system.GetSystemData();
    std::vector<uint8_t> file;
    if (size > 0 && data[0] == 0xFF) {
        file.assign(data + 1, data + size);
    } else {
        file = world->saved;
        constexpr size_t kKeyLength = sizeof kDefaultSaveKey - 1;
        for (size_t i = 1; i + 4 <= size; i += 4) {
            const size_t offset = (data[i] | data[i + 1] << 8 | static_cast<size_t>(data[i + 2]) << 16) % kSaveFileSize;
            uint8_t v = data[i + 3];
            if (offset >= sizeof(SaveHeader)) {
                const size_t b = offset - sizeof(SaveHeader), j = b % kKeyLength;
                v = static_cast<uint8_t>(v + static_cast<uint8_t>(kDefaultSaveKey[j]) + (b / kKeyLength) * (j + 1));
            }
            file[offset] = v;
        }
    }
    auto save = std::make_unique<SaveData>();
    if (!system.ParseSaveFile(file.data(), file.size(), *save)) return 0;
    CheckState(save->state);
    if (strnlen(save->header.szMessage, sizeof save->header.szMessage) >= sizeof save->header.szMessage) std::abort();

    GameState& live = *system.GetState();
    system.CommitSave(*save, live, *system.GetSaveHeader());
    CheckState(live);
    const int32_t local = world->system.GetVariables().GetValue("local");
    if (local < -3 || local > 3 || world->system.GetVariables().GetValue("G_keep") != 5) std::abort();
    world->scene.ComposePage(&world->page, live.current);
    world->scene.ComposePageMasked(&world->page, live.shown);
    world->scene.DrawWindows(&world->page, live);
    world->scene.RestoreAndDrawWindows(&world->page, live);
    return 0;
}
