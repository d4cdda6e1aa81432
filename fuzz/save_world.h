// The world the save fuzz targets load their saves into: a small story, a
// new game a few frames into it, and that game's save as the file the
// patches change. The input is either a whole file (first byte 0xFF: the
// rest is taken as it is, whatever its size) or a list of patches to that
// save: 4 bytes each, a 24-bit offset into the file and the plain byte to put
// there, which is scrambled in place (the key byte for body byte i is
// key[i mod 8] + (i / 8)(i mod 8 + 1)), so the patches reach every field. A
// save that is taken must leave every text terminated and every count in
// range, and nothing on the way may read out of bounds or overflow.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "game/game_app.h"
#include "game/game_system.h"
#include "game/scene/game_main.h"
#include "host/system/files.h"
#include "host/system/system.h"
#include "host/text/sj_literal.h"
#include "host/timer/clock.h"
#include "platform/draw/dib.h"
#include "platform/draw/direct_draw_manager.h"
#include "platform/files/archive.h"
#include "platform/files/archive_builder.h"
#include "platform/files/scramble_keys.h"
#include "stand/game_stand.h"

namespace save_fuzz {

template <size_t N>
inline void CheckText(const char (&field)[N]) {
    if (strnlen(field, N) >= N) std::abort();
}

inline void CheckState(const GameState& s) {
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

// A 24-bit picture of one colour, bottom-up rows.
inline std::vector<uint8_t> Bmp(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    const int row = (w * 3 + 3) & ~3;
    std::vector<uint8_t> f(54 + static_cast<size_t>(row) * h, 0);
    auto le = [&](size_t at, uint32_t v, int n) {
        for (int i = 0; i < n; ++i) f[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    f[0] = 'B';
    f[1] = 'M';
    le(2, static_cast<uint32_t>(f.size()), 4);
    le(10, 54, 4);
    le(14, 40, 4);
    le(18, static_cast<uint32_t>(w), 4);
    le(22, static_cast<uint32_t>(h), 4);
    le(26, 1, 2);
    le(28, 24, 2);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &f[54 + static_cast<size_t>(y) * row + 3 * x];
            p[0] = b;
            p[1] = g;
            p[2] = r;
        }
    return f;
}

inline std::string WriteArchive(const std::string& path, const std::string& key,
                         const std::vector<std::pair<std::string, std::vector<uint8_t>>>& entries) {
    CArchiveBuilder builder;
    builder.SetKey(key);
    builder.SetCompressed(true);
    for (const auto& [name, bytes] : entries) builder.Add(name, bytes);
    std::vector<uint8_t> file;
    if (!builder.Build(file) || !host::WriteWholeHostFile(path, file.data(), file.size())) std::abort();
    return path;
}

inline std::vector<uint8_t> Text(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// The game application's own scene, system and archives, stood up once.
struct World {
    CGameApp& app;
    CArchive& pictures;
    CArchive& scripts;
    CGameSystem& system;
    CGameMain& scene;
    CDirectDrawSurface page;
    std::vector<uint8_t> saved;  // a new game's save, body scrambled

    World()
        : app(stand::Game()),
          pictures(*app.GetPictureArchive()),
          scripts(*app.GetScriptArchive()),
          system(*app.GetGameSystem()),
          scene(*app.GetGameMain()) {
        stand::UseDotGlyphs();
        static const std::filesystem::path dir =
            std::filesystem::temp_directory_path() / ("torvelun-fuzz-save-" + std::to_string(std::random_device{}()));
        std::filesystem::create_directories(dir);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        });
        WriteArchive((dir / "pict.arc").string(), "PICTKEY",
                     {{"bg.bmp", Bmp(64, 48, 0, 0, 255)},
                      {"chr.bmp", Bmp(16, 24, 255, 0, 0)},
                      {"M_FRAME_A.BMP", Bmp(80, 20, 10, 20, 30)},
                      {"WIN_PARTS.BMP", Bmp(32, 32, 200, 200, 200)}});
        const std::string story = std::string("[top]\r\n<BgSet bg.bmp>\r\n<ChrSet 0,chr.bmp>\r\n<ChrSetXY 0,20,10>\r\n") +
                                  "<UpDate Cross,10>\r\n<WinFrame ON>\r\n" + u8"あいうえお<CR>\r\nかきく<KW>"_sj.c_str() +
                                  "\r\n" + u8"けこ<KW>"_sj.c_str() + "\r\n<WinClear>\r\n" +
                                  u8"【名】\r\n「さしす」<KW>"_sj.c_str() +
                                  "\r\n<WinClear>\r\n<TW 5>\r\n<Jump top>\r\n#";
        WriteArchive((dir / "script.arc").string(), "SCRIPTKEY", {{"s.txt", Text(story)}});
        pictures.SetKey("PICTKEY");
        scripts.SetKey("SCRIPTKEY");
        if (pictures.Open((dir / "pict.arc").string()) != 1 || scripts.Open((dir / "script.arc").string()) != 1)
            std::abort();
        system.SetScriptArchive(&scripts);
        GetDirectDrawManager()->SetArchive(&pictures);

        CVariableTable& vars = system.GetVariables();
        vars.Define(0, "G_keep", 5, 0, 10);
        vars.Define(1, "local", 5, -3, 3);
        vars.SetCount(2);
        CSystemData& data = system.GetSystemData();
        data.AllocStateBuffers();
        data.GetReadFlagTable().Build({{"s.txt", 5}});
        page.Create(16, 12, DDSCAPS_SYSTEMMEMORY);
        // The new game, a few frames into its story, as a player would save it.
        if (scene.NewGame("s.txt") != 1 || scene.Start() != 1) std::abort();
        for (int i = 0; i < 40 && !(scene.GetPageWait() && data.GetState()->pages[0].nCharCount > 0); ++i) {
            app.GetTaskList()->RunPhase(0);
            app.GetTaskList()->RunPhase(1);
            app.GetTaskList()->EndFrame();
            host::SleepMs(5);
        }
        saved.assign(kSaveFileSize, 0);
        std::memcpy(saved.data() + sizeof(SaveHeader), data.GetState(), sizeof(GameState));
        CSystemData::Scramble(0, kDefaultSaveKey, saved.data() + sizeof(SaveHeader), kSaveBodySize);
    }
};

// The file an input stands for, in a buffer kept across inputs: a fresh
// save-sized block each time is a fresh mapping under the sanitizer.
inline const std::vector<uint8_t>& FileFromInput(const World& world, const uint8_t* data, size_t size) {
    static std::vector<uint8_t>& file = *new std::vector<uint8_t>;
    if (size > 0 && data[0] == 0xFF) {
        file.assign(data + 1, data + size);
        return file;
    }
    file = world.saved;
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
    return file;
}

// Parses and checks the input's file into a buffer kept across inputs, and
// takes it into the live state; false when either refuses it.
inline bool ReadAndLoad(World& world, const uint8_t* data, size_t size) {
    // What the input before left running is not this one's.
    stand::ForgetTasks();
    world.app.SetEffectRunning(0);
    CSystemData& system = world.system.GetSystemData();
    const std::vector<uint8_t>& file = FileFromInput(world, data, size);
    static SaveData& save = *new SaveData;
    std::memset(&save, 0, sizeof save);
    if (!system.ParseSaveFile(file.data(), file.size(), save)) return false;
    CheckState(save.state);
    if (strnlen(save.header.szMessage, sizeof save.header.szMessage) >= sizeof save.header.szMessage) std::abort();
    if (!system.LoadSaveData(save, "fuzz")) return false;
    CheckState(*system.GetState());
    const int32_t local = world.system.GetVariables().GetValue("local");
    if (local < -3 || local > 3 || world.system.GetVariables().GetValue("G_keep") != 5) std::abort();
    return true;
}

}  // namespace save_fuzz

