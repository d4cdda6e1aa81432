/*
 * Runs the game application step by step under a test's control. StandUp must come first;
 * OpenArchives then supplies the files and LoadGameData reads from them, after which a test
 * alternates input with Frame calls. Both ways of opening archives end in OpenArchive, which
 * writes a real file and opens it again. The pointer `app` tells whether the stage stands, and
 * TakeDown clears it, so a stage can be stood up again.
 */
#include "support/game_stage.h"

#include <gtest/gtest.h>

#include "game/game_system.h"
#include "host/system/system.h"
#include "host/window/fake_window_backend.h"
#include "host/window/window.h"
#include "platform/app/mouse.h"
#include "platform/app/task.h"
#include "platform/app/tov_window.h"
#include "platform/draw/direct_draw_manager.h"
#include "platform/draw/display_task.h"
#include "platform/files/archive.h"
#include "resources/main_menu.h"
#include "resources/resources.h"
#include "screens/extra_data.h"
#include "sound/sound_channel.h"
#include "support/draw_fixture.h"
#include "support/sound_writer.h"
#include "text/text_renderer.h"

namespace testsupport {

GameStage::GameStage() {
    CTOVApp::SetAppInfo(nullptr, nullptr, "", SW_SHOW, IDI_APP_ICON, IDS_WINDOW_TITLE, IDS_WINDOW_CLASS);
}

GameStage::~GameStage() { TakeDown(); }

void GameStage::StandUp(PixelFormat format, bool gdiMode) {
    // A failed ASSERT returns from this method only; the calling SetUp goes on unless it checks
    // for a fatal failure.
    ASSERT_FALSE(app) << "the stage stands once at a time";
    // A fresh window system: the window class is registered once a start.
    fake = host::UseFakeWindowBackend();
    m_game = std::make_unique<CGameApp>();
    // Set before Open is checked, so a failed start still leaves something for TakeDown to close.
    app = m_game.get();
    ASSERT_TRUE(app->Open(800, 600, DDSCAPS_SYSTEMMEMORY, gdiMode ? 1 : 0))
        << "the application did not open";
    ASSERT_EQ(GetApp(), app);
    GetDirectDrawManager()->SetPixelFormat(format);
    // What the start-up wrote is not the test's.
    boxes.clear();
    logs.clear();
}

void GameStage::TakeDown() {
    // Makes a second call harmless, as when a test takes the stage down and the destructor
    // follows.
    if (!app) return;
    // The tasks go first, so that no later step meets a dead one. The extras and state buffers are
    // reached through the application and must be dealt with before it is closed and freed.
    ForgetTasks();
    app->GetExtraData()->Clear();
    app->GetGameSystem()->GetSystemData().FreeStateBuffers();
    app->Close();
    m_game.reset();
    app = nullptr;
    // The manager is reached without the application and is still there after it, so its surface
    // list and format would otherwise carry over into the next stage.
    GetDirectDrawManager()->ClearSurfaceList();
    GetDirectDrawManager()->SetPixelFormat(kPixelFormatGdi);
    host::SetMmxOverride(-1);
}

void GameStage::ForgetTasks() {
    if (!app) return;
    CTaskList* tasks = app->GetTaskList();
    // Head and tail are markers, so joining them to each other empties the list. The dropped
    // tasks' own links are left untouched.
    tasks->GetHead()->m_pNext = tasks->GetTail();
    tasks->GetTail()->m_pPrev = tasks->GetHead();
}

void GameStage::OpenArchive(ArchiveWriter& writer, const char* key, const std::string& path, CArchive& into) {
    // Writer and reader get the same key, since the reader has to undo the scrambling.
    writer.SetKey(key);
    ASSERT_TRUE(writer.WriteTo(path)) << path;
    into.SetKey(key);
    ASSERT_EQ(into.Open(path), 1) << path;
}

void GameStage::OpenArchives(ArchiveWriter& pictures, ArchiveWriter& scripts, ArchiveWriter& bgm, ArchiveWriter& se,
                             ArchiveWriter& voices) {
    ASSERT_TRUE(app) << "StandUp first";
    // A failure inside OpenArchive ends that call alone; the remaining archives are still opened
    // and the binding below still runs.
    OpenArchive(pictures, kPictureKey, temp.File("pict.arc"), *app->GetPictureArchive());
    OpenArchive(scripts, kScriptKey, temp.File("script.arc"), *app->GetScriptArchive());
    OpenArchive(bgm, kSoundKey, temp.File("bgm.arc"), *app->GetBgmArchive());
    OpenArchive(se, kSoundKey, temp.File("se.arc"), *app->GetSeArchive());
    OpenArchive(voices, kSoundKey, temp.File("voice.arc"), *app->GetVoiceArchive());
    GetDirectDrawManager()->SetArchive(app->GetPictureArchive());
    CGameSystem* system = app->GetGameSystem();
    system->SetScriptArchive(app->GetScriptArchive());
    // Channels 5 to 10 reach the last branch. BindChannelsToTestSounds loops to the same bound, so
    // the two must change together.
    for (int i = 0; i < 11; ++i) {
        CSoundChannel* c = system->GetSoundChannel(i);
        if (i <= 1) {
            c->SetArchive(app->GetBgmArchive());
        } else if (i <= 4) {
            c->SetArchive(app->GetSeArchive());
            c->SetFallbackArchive(app->GetVoiceArchive());
        } else {
            c->SetArchive(app->GetVoiceArchive());
        }
    }
}

// The files are numbered pict0.arc, pict1.arc and so on, which never meets the pict.arc of
// OpenArchives, so an archive opened earlier keeps its own file.
void GameStage::OpenPictures(const PictureFiles& files, CArchive* into) {
    ASSERT_TRUE(app || into) << "StandUp first";
    ArchiveWriter w;
    for (const auto& [name, bytes] : files) w.Add(name, bytes);
    // A file of its own: an archive reads its entries from its file.
    OpenArchive(w, kPictureKey, temp.File("pict" + std::to_string(m_nPictureFiles++) + ".arc"),
                into ? *into : *app->GetPictureArchive());
}

void GameStage::OpenPictures(const Pictures& list, CArchive* into) {
    PictureFiles files;
    for (const auto& [name, picture] : list) files.emplace_back(name, WriteBmp24(picture));
    OpenPictures(files, into);
}

void GameStage::LoadGameData() {
    CGameSystem* system = app->GetGameSystem();
    // TakeDown frees these buffers again.
    ASSERT_EQ(system->GetSystemData().AllocStateBuffers(), 1);
    system->GetSystemData().SetDefaults(system->GetSystemData().GetSettings(), 0);
    ASSERT_EQ(system->LoadVariableCsv("num.csv"), 1);
    // Scripts without the table are accepted and the extras stay unloaded; a table that is there
    // must load.
    if (app->GetScriptArchive()->Find("extra_cg.csv")) {
        ASSERT_EQ(app->GetExtraData()->Load(app->GetScriptArchive()), 1);
    }
    app->GetWindow()->SetMenu(LoadMainMenu());
    app->GetTextRenderer()->Init();
}

// ForgetTasks drops this entry too, so a test that calls it must call ShowFrames again to go on
// presenting.
void GameStage::ShowFrames() { app->GetTaskList()->AddTask(app->GetDraw(), kPriorityDraw); }

void GameStage::Frame(uint32_t ms) {
    // The clock moves only after both phases and the frame's end, so the first frame runs at the
    // time the caller left. Frames(3) at the default step moves it 99 ms in all.
    app->GetTaskList()->RunPhase(0);
    app->GetTaskList()->RunPhase(1);
    app->GetTaskList()->EndFrame();
    clock.Advance(ms);
}

void GameStage::Frames(int n, uint32_t ms) {
    for (int i = 0; i < n; ++i) Frame(ms);
}

LRESULT GameStage::Send(UINT message, int x, int y) {
    // The shared mouse position is set before the message goes out, so a handler that reads it
    // instead of the message finds the same point.
    g_Mouse.SetPosition(x, y);
    // The point is packed with x in the low word: (100, 50) becomes 0x00320064. The zero says that
    // no button or modifier key is held.
    return app->GetWindow()->GetTargetList()->Dispatch(app->GetWindowHandle(), message, 0, MAKELPARAM(x, y));
}

void GameStage::MoveTo(int x, int y) { Send(WM_MOUSEMOVE, x, y); }

LRESULT GameStage::Click(int x, int y) {
    // The move comes first, so a target that reacts to hovering has seen the pointer before the
    // press. No frame runs between the three messages, and the release's result is the one
    // returned.
    MoveTo(x, y);
    Send(WM_LBUTTONDOWN, x, y);
    return Send(WM_LBUTTONUP, x, y);
}

void GameStage::BindChannelsToTestSounds(CGameSystem& system, CArchive& sounds, const std::string& path) {
    ArchiveWriter w;
    AddSounds(w, {"a.ogg", "a.wav", "bgm.ogg", "bgm1.ogg", "door.wav", "hit.wav", "m.ogg", "other.ogg", "song.ogg",
                  "v.ogg", "v001.ogg", "v002.ogg", "v_001.ogg"});
    OpenArchive(w, kSoundKey, path, sounds);
    for (int i = 0; i < 11; ++i) system.GetSoundChannel(i)->SetArchive(&sounds);
}

void GameStage::AddSounds(ArchiveWriter& archive, std::initializer_list<const char*> names) {
    // 44100 mono frames make 88200 bytes of samples. The same RIFF WAVE bytes go under every name,
    // those ending in .ogg included.
    const std::vector<uint8_t> wave = PcmWave(Tone(2 * 22050, 1, 22050, 440), 22050, 1);
    for (const char* n : names) archive.Add(n, wave);
}

CDirectDrawSurface* GameStage::Back() { return app->GetDraw()->GetBackBuffer(); }

Rgb GameStage::At(int x, int y) { return RgbAt(*Back(), x, y); }

int32_t GameStage::Variable(const char* name) { return app->GetGameSystem()->GetVariables().GetValue(name); }

host::MenuItem* GameStage::MenuItem(UINT id) {
    // The menu is attached by LoadGameData, so call this after it.
    return host::FindMenuItem(host::GetMenu(app->GetWindowHandle()), id);
}

}  // namespace testsupport
