/*
 * Takes the game from process entry to exit. GameMain puts the application object on the stack,
 * checks for another copy, reads the install information and hands over to the engine's Init; Run
 * then needs the archive paths, keys and install folder gathered there. Run opens the archives,
 * loads the data and settings, opens the title and repeats one frame of tasks until PumpMessage
 * returns 0, after which Shutdown writes the data. Window messages enter through WndProc, which
 * turns keys and menu commands into requests to the scene and screen objects. Quitting on request
 * is split: RequestExit records the answer, and Run acts on it between frames.
 */
#include "game/game_app.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "effects/effects.h"
#include "game/data/name_table.h"
#include "game/game_system.h"
#include "game/scene/game_main.h"
#include "host/codec/media_libraries.h"
#include "host/system/files.h"
#include "host/system/large_blocks.h"
#include "host/system/system.h"
#include "host/text/encoding.h"
#include "host/text/sj_literal.h"
#include "host/timer/clock.h"
#include "host/window/message_box.h"
#include "host/window/window.h"
#include "platform/app/error_log.h"
#include "platform/draw/direct_draw_manager.h"
#include "platform/draw/direct_draw_surface.h"
#include "platform/files/archive.h"
#include "platform/files/key_value_file.h"
#include "platform/files/scramble_keys.h"
#include "resources/main_menu.h"
#include "resources/resources.h"
#include "screens/confirm_scene.h"
#include "screens/extra_data.h"
#include "screens/extra_screen.h"
#include "screens/training_command_window.h"
#include "screens/screens.h"
#include "sound/movie_players.h"
#include "sound/sound_channel.h"
#include "sound/sound_manager.h"
#include "text/mes_win_draw.h"
#include "text/message_page.h"
#include "text/text_renderer.h"

namespace {

// This program acquires the first name and holds it for the run; it only tests whether the second
// is held.
constexpr char kAppLock[] = "TORVELUN_app";
constexpr char kLauncherLock[] = "TORVELUN_menu";
// PlayBgm and PlayVoice ignore names of this length or more, so 259 bytes is the longest they
// accept.
constexpr size_t kNameLimit = 260;

// The box belongs to the application window. The checks GameMain makes before Init pass a null
// owner to MessageBox themselves.
void ErrorBox(const char* text) { host::MessageBox(GetAppWindow(), text, "ERROR", MB_OK); }

// Names compare as the archive folds them: only "A" to "Z".
bool SameEntryName(const std::string& a, const char* b) { return CArchive::FoldName(a) == CArchive::FoldName(b); }

}  // namespace

// The cast is unchecked, so the result is valid only while the running application is a CGameApp,
// as the one made in GameMain is.
CGameApp* GetGameApp() { return static_cast<CGameApp*>(GetApp()); }

// A plain substring search: "/USEDIB2" also gives 1, while "/usedib" gives 0.
int WantsGdiMode(const std::string& commandLine) {
    return commandLine.find("/USEDIB") != std::string::npos || commandLine.find("-USEDIB") != std::string::npos;
}

// Allocates every game object once and then wires some of them together with raw pointers. No
// archive is opened and no surface gets its size here; Run does both once the install information
// is known. An object added here needs its delete in the destructor, at a place that respects the
// order kept there.
CGameApp::CGameApp()
    : m_bSkipMovies(0), m_pWork1(nullptr), m_pWork2(nullptr), m_bMenuMode(0), m_bDataReady(0), m_bEffectRunning(0),
      m_nGameWidth(0), m_nGameHeight(0), m_dwInstallType(0), m_bExitRequested(0) {
    m_pGameMain = new CGameMain;
    m_pTextRenderer = new CTextRenderer;
    m_pSoundManager = new CSoundManager;
    m_pGameSystem = new CGameSystem;
    m_pMesWinDraw = new CMesWinDraw;
    m_pAlphaC = new CAlphaCEffect;
    m_pBlind = new CBlindEffect;
    m_pCircle = new CCircleEffect;
    m_pExtraCross = new CCrossEffect;
    m_pCross = new CCrossEffect;
    m_pCross2 = new CCross2Effect;
    m_pNoiseC = new CNoiseCEffect;
    m_pScroll = new CScrollEffect;
    m_pScroll2 = new CScroll2Effect;
    m_pWater = new CWaterEffect;
    m_pWhirl = new CWhirlEffect;
    m_pZoom = new CZoomEffect;
    m_pZoomR = new CZoomREffect;
    m_pRaster = new CRasterEffect;
    m_pImageCross = new CImageCrossEffect;
    m_pImageCross2 = new CImageCross2Effect;
    m_pBlur = new CBlurEffect;
    m_pBlur2 = new CBlur2Effect;
    m_pPattern = new CPatternEffect;
    m_pRotate = new CRotateEffect;
    m_pShake = new CShakeEffect;
    m_pRain = new CRainEffect;
    m_pSnow = new CSnowEffect;
    m_pLeaf = new CLeafEffect;
    m_pInstantChange = new CInstantChangeEffect;
    m_pDxShowMovie = new CDxShowMovie;
    m_pMciMovie = new CMciMovie;
    m_pScriptArc = new CArchive;
    m_pPictArc = new CArchive;
    m_pBgmArc = new CArchive;
    m_pSeArc = new CArchive;
    m_pVoiceArc = new CArchive;
    m_pNameTable = new CNameTable;
    m_pWait = new CWaitScene;
    m_pTraining = new CTrainingCommandWindow;
    m_pDate = new CDateDisplay;
    m_pTitle = new CTitleScreen;
    m_pSystem = new CSystemScreen;
    m_pConfirm = new CConfirmScene;
    m_pSaveLoad = new CSaveLoadScreen;
    m_pExtraData = new CExtraData;
    m_pExtraScreen = new CExtraScreen;
    m_pExtraGallery = new CExtraGallery;
    m_pWork1 = new CDirectDrawSurface;
    m_pWork2 = new CDirectDrawSurface;
    // The wiring waits until all the objects exist. The archives passed on are still unopened;
    // OpenArchives later opens these same objects, so the pointers stay good.
    m_pGameMain->Bind(m_pGameSystem, m_pPictArc);
    m_pNameTable->SetScriptArchive(m_pScriptArc);
    CSystemData& data = m_pGameSystem->GetSystemData();
    data.SetNameTable(m_pNameTable);
    data.SetScene(m_pGameMain);
}

// m_TaskList and m_Draw are inherited, so they outlive this body: base parts are destroyed only
// after it ends. That is what lets the surfaces go before the display task.
CGameApp::~CGameApp() {
    // A task deleted while still listed would leave the list pointing at
    // freed memory, which the channels' destructors walk. They walk it only
    // while this is the running application, and so does this.
    if (GetApp() == this)
        for (CTask* task : std::initializer_list<CTask*>{m_pGameMain, m_pMesWinDraw, m_pAlphaC, m_pBlind, m_pCircle,
                                                          m_pCross, m_pExtraCross, m_pCross2})
            if (task && GetTaskList()->HasTask(task)) GetTaskList()->RemoveTask(task);
    // Everything that holds surfaces goes before the display task and the
    // manager; the sound buffers before the sound manager.
    delete m_pWork1;
    delete m_pWork2;
    delete m_pGameMain;  // its reset stops the channels of the game system
    delete m_pTextRenderer;
    delete m_pGameSystem;  // its channels hold sound buffers: before the sound manager
    delete m_pSoundManager;
    delete m_pMesWinDraw;
    delete m_pAlphaC;
    delete m_pBlind;
    delete m_pCircle;
    delete m_pCross;
    delete m_pExtraCross;
    delete m_pCross2;
    delete m_pNoiseC;
    delete m_pScroll;
    delete m_pScroll2;
    delete m_pWater;
    delete m_pWhirl;
    delete m_pZoom;
    delete m_pZoomR;
    delete m_pRaster;
    delete m_pImageCross;
    delete m_pImageCross2;
    delete m_pBlur;
    delete m_pBlur2;
    delete m_pPattern;
    delete m_pRotate;
    delete m_pShake;
    delete m_pRain;
    delete m_pSnow;
    delete m_pLeaf;
    delete m_pInstantChange;
    delete m_pDxShowMovie;
    delete m_pMciMovie;
    delete m_pScriptArc;
    delete m_pPictArc;
    delete m_pBgmArc;
    delete m_pSeArc;
    delete m_pVoiceArc;
    delete m_pNameTable;
    delete m_pWait;
    delete m_pTraining;
    delete m_pDate;
    delete m_pTitle;
    delete m_pSystem;
    delete m_pConfirm;
    delete m_pSaveLoad;
    delete m_pExtraData;
    delete m_pExtraScreen;
    delete m_pExtraGallery;
}

int CGameApp::CheckSingleInstance() {
    // The launcher's lock is only probed, and before our own is taken, so a refusal here leaves
    // nothing held.
    if (host::InstanceLock::IsHeld(kLauncherLock)) {
        host::MessageBox(nullptr, u8"起動メニューが起動されています、起動メニューを終了して再度起動して下さい。"_sj,
                         u8"『ぬるめら』"_sj, MB_ICONERROR);
        return -1;
    }
    std::string problem;
    // Acquire has three outcomes. A lock means this copy may run; no lock and an empty problem
    // means another copy holds it; no lock with a text means the lock itself could not be used.
    // The member keeps the lock until Shutdown resets it or the object is destroyed.
    m_pInstanceLock = host::InstanceLock::Acquire(kAppLock, &problem);
    if (m_pInstanceLock) return 1;
    if (problem.empty()) return 0;  // another copy runs: end without a word
    g_ErrorLog.Printf("the instance lock cannot be used: %s", problem.c_str());
    std::string where;
    // The problem text is UTF-8 while the box is built in CP932. If it cannot be converted, the
    // raw bytes are shown rather than nothing.
    if (!host::Utf8ToCp932(problem, where)) where = problem;
    char text[768];
    std::snprintf(text, sizeof text, u8"起動の確認に使うフォルダが使えません。\n%s"_sj, where.c_str());
    host::MessageBox(nullptr, text, u8"『ぬるめら』"_sj, MB_ICONERROR);
    return -1;
}

// Copies every field before looking at the result, so the members are filled even when 0 is
// returned. GameMain ends with exit code 1 in that case, and Run is not reached.
int CGameApp::ReadInstallInfo(int) {
    host::InstallInfo info;
    std::string problem;
    const bool ok = host::ReadInstallInfo(info, &problem);
    m_strInstallFolder = info.installPath;
    m_strPictArc = info.pictArc;
    m_strScriptArc = info.scriptArc;
    m_strBgmArc = info.bgmArc;
    m_strVoiceArc = info.voiceArc;
    m_strSeArc = info.seArc;
    m_dwInstallType = info.installType;
    m_strMediaType = info.mediaType;
    // Each key falls back on its own, so an install can supply one and leave the other two at the
    // built-in defaults.
    m_strArchiveKey = info.archiveKey.empty() ? std::string(kDefaultArchiveKey) : info.archiveKey;
    m_strSaveKey = info.saveKey.empty() ? std::string(kDefaultSaveKey) : info.saveKey;
    m_strKidokuKey = info.kidokuKey.empty() ? std::string(kDefaultKidokuKey) : info.kidokuKey;
    if (!ok) {
        g_ErrorLog.Printf("install information: %s", problem.c_str());
        host::MessageBox(nullptr, u8"『ぬるめら』がインストールされていません。"_sj, u8"『ぬるめら』"_sj,
                         MB_ICONERROR);
        return 0;
    }
    return 1;
}

// Joins the two strings without adding a separator, so the install folder must end in one:
// "C:\Game\" and "Script.arc" give "C:\Game\Script.arc".
std::string CGameApp::InstallPath(const char* name) const { return m_strInstallFolder + name; }

// The test is opening the file for reading, so a file that exists but cannot be opened is reported
// as missing too.
int CGameApp::CheckFileExists(const char* fileName) {
    host::InputFile f;
    if (f.Open(InstallPath(fileName))) return 1;
    char text[512];
    std::snprintf(text, sizeof text, u8"%sファイルがありません"_sj, fileName);
    ErrorBox(text);
    return 0;
}

// Gives 0 at the first failure that stops the start, with the archives opened so far left open;
// Run then ends without reaching its frame loop. Each such failure has shown its box already, so
// the caller adds none.
int CGameApp::OpenArchives() {
    CArchive* all[] = {m_pScriptArc, m_pPictArc, m_pBgmArc, m_pSeArc, m_pVoiceArc};
    for (CArchive* a : all) a->GetCache()->SetLimit(0);
    GetDirectDrawManager()->SetArchive(m_pPictArc);
    // This tests a fixed name in the install folder, while the opens below take their paths from
    // the install information. Both have to succeed.
    if (!CheckFileExists("Script.arc")) return 0;
    struct Open {
        CArchive* archive;
        const std::string* path;
        const char* failure;
    } opens[] = {
        {m_pScriptArc, &m_strScriptArc, u8"スクリプトのアーカイブがありません"_sj},
        {m_pPictArc, &m_strPictArc, u8"画像のアーカイブがありません"_sj},
        {m_pBgmArc, &m_strBgmArc, u8"ＢＧＭのアーカイブがありません"_sj},
        {m_pSeArc, &m_strSeArc, u8"ＳＥのアーカイブがありません"_sj},
        {m_pVoiceArc, &m_strVoiceArc, u8"ＶＯＩＣＥのアーカイブがありません"_sj},
    };
    // Each archive gets its key before it is opened. The table pairs every archive with its own
    // path and message, so a new archive needs only one more row here, besides its place in the
    // list above.
    for (const Open& o : opens) {
        o.archive->SetKey(m_strArchiveKey);
        if (!o.archive->Open(*o.path)) {
            ErrorBox(o.failure);
            return 0;
        }
    }
    m_bDataReady = 1;
    m_pGameSystem->SetScriptArchive(m_pScriptArc);
    if (!m_pGameSystem->LoadVariableCsv("num.csv")) {
        ErrorBox(u8"変数データの読み込みに失敗しました"_sj);
        return 0;
    }
    if (!m_pGameSystem->LoadIconListCsv("iconlist.csv")) {
        ErrorBox(u8"アイコンリストの読み込みに失敗しました"_sj);
        return 0;
    }
    // Unlike the two tables before it, this one is optional: the box is shown and the start goes
    // on.
    if (!m_pGameSystem->LoadHighlightCsv("highlight.csv"))
        ErrorBox(u8"マスクCSVデータの読み込みに失敗しました"_sj);
    // Channels 0 and 1 read music, 2 to 4 effects with the voice archive as fallback, and 5 to 10
    // voices. PlayBgm, StopSe and PlayVoice rely on this split when they use channels 0, 2 and 5.
    for (int i = 0; i < 11; ++i) {
        CSoundChannel* c = m_pGameSystem->GetSoundChannel(i);
        if (i <= 1) {
            c->SetArchive(m_pBgmArc);
        } else if (i <= 4) {
            c->SetArchive(m_pSeArc);
            c->SetFallbackArchive(m_pVoiceArc);
        } else {
            c->SetArchive(m_pVoiceArc);
        }
    }
    // The converters' libraries take two frames and more to load: when the
    // sounds will need them, they are loaded on a thread of their own once
    // the first frames are shown (see Run), not in the frame that starts the
    // first such sound.
    m_bCodecsAhead = CSoundManager::IsReady() &&
                     (CSoundChannel::HoldsConvertedSounds(*m_pSeArc) ||
                      CSoundChannel::HoldsConvertedSounds(*m_pVoiceArc) ||
                      CSoundChannel::HoldsConvertedSounds(*m_pBgmArc));
    return 1;
}

// A file that cannot be loaded is treated like a missing one: the flag stays 0 and a file with OFF
// is saved in its place. It gives 1 even if that save fails, since the game can run on the
// default.
int CGameApp::ReadSettingIni() {
    m_bSkipMovies = 0;
    host::CreateFolder(m_pGameSystem->MakePath("sys\\"));
    const std::string path = m_pGameSystem->MakePath(u8"sys\\setting.ini"_sj);
    const std::string key = u8"ムービーの読み飛ばし"_sj;
    CKeyValueFile table;
    if (host::FileExists(path) && table.Load(path, nullptr)) {
        // Only the start of the value counts, in exact case: "ON" and "ONCE" both set the flag,
        // "on" and "OFF" do not.
        if (table.Get(key).rfind("ON", 0) == 0) m_bSkipMovies = 1;
    } else {
        table.Set(key, "OFF");
        if (!table.Save(path)) g_ErrorLog.Printf("setting.ini could not be written; what stands there stays as it was");
    }
    return 1;
}

void CGameApp::BringToFront(HWND window) { host::SetForegroundWindow(window); }

// Returns 0 after a failed start as well as after a normal end; GameMain tells them apart by
// StartUpFailed. A failed start leaves before Shutdown, so data that was never loaded is not
// written over the player's files.
int CGameApp::Run() {
    host::Srand(host::TimeMs());
    GetScreenSize(&m_nGameWidth, &m_nGameHeight);
    m_pGameSystem->SetInstallFolder(m_strInstallFolder);
    m_pGameSystem->SetBaseFolder(1);
    // What a write cut short left beside its file (the program killed while
    // saving): only the temporaries of the game's own files, and none that a
    // writer still holds (a copy of the game with another runtime folder may
    // be writing there now).
    host::RemoveStaleTemporaryFiles(m_pGameSystem->MakePath("sys\\"), {"system.dat", "kidoku.dat", "setting.ini"});
    std::vector<std::string> saves;
    // Slots count from 1: the first name is File1.sav and the last carries the value of kSlots.
    for (int slot = 1; slot <= CSaveLoadScreen::kSlots; ++slot) saves.push_back("File" + std::to_string(slot) + ".sav");
    host::RemoveStaleTemporaryFiles(m_pGameSystem->MakePath("save\\"), saves);
    // Both keys are in place before anything is loaded through the system data, and stay there for
    // the writes in Shutdown.
    m_pGameSystem->GetSystemData().SetReadFlagKey(m_strKidokuKey);
    m_pGameSystem->GetSystemData().SetSaveKey(m_strSaveKey);
    // Evaluation stops at the first failure, so the extra data and the effect definitions are
    // loaded only after the archives have been opened.
    if (!OpenArchives() || !m_pExtraData->Load() || !m_pInstantChange->LoadDefinitions()) {
        m_bStartUpFailed = true;
        return 0;
    }
    m_bEffectRunning = 0;
    CSystemData& data = m_pGameSystem->GetSystemData();
    // Shutdown frees these buffers. The failed start above returns before this line, so it has
    // nothing to free.
    data.AllocStateBuffers();
    m_Window.SetMenu(LoadMainMenu());
    // The settings have to be loaded first because the next line reads nFullScreen from them.
    data.LoadSystem();
    SetFullScreen(data.GetSettings().nFullScreen);
    // Any result but 1 is only reported; the game starts all the same.
    if (data.ReadReadFlags() != 1) ErrorBox(u8"既読が初期化されていません"_sj);
    m_TaskList.AddTask(&m_Draw, kPriorityDraw);
    CDirectDrawSurface* back = m_Draw.GetBackBuffer();
    back->FillRect(0, 0, back->GetWidth(), back->GetHeight(), 255, 255, 255);
    m_pTextRenderer->Init();
    data.LoadSystem();
    host::SetTextInputEnabled(GetWindowHandle(), false);
    ReadSettingIni();
    // The constructor made these two objects without a size. They get the same 800 by 600 that
    // GameMain passes to Init.
    m_pWork1->Create(800, 600, DDSCAPS_SYSTEMMEMORY);
    m_pWork2->Create(800, 600, DDSCAPS_SYSTEMMEMORY);
    if (host::StoryStartRequested())
        m_pTitle->OpenAtNewGame();
    else
        m_pTitle->Open();
    BringToFront(GetWindowHandle());
    m_pGameMain->ApplyVolumes();

    // Messages are handled once before the first frame. If that already ends the program, no frame
    // runs, but Shutdown still does.
    if (PumpMessage() != 0) {
        for (int frame = 1;; ++frame) {
            m_TaskList.RunPhase(0);
            m_TaskList.RunPhase(1);
            m_TaskList.EndFrame();
            // Loading a hundred libraries beside the start would slow it:
            // their mappings hold up this thread's page faults.
            if (frame == kFramesBeforeCodecsAhead) {
                // The start is over: what it did not take of the blocks
                // readied for it goes back.
                host::EndReadyPictureMemory();
                // The frame counter starts at 1 and the constant is 10, so this block runs once,
                // after the tasks of the tenth frame. OpenArchives worked out the flag.
                if (m_bCodecsAhead) host::PrefetchSoundDecoders();
            }
            // The pause gives up the processor when the pacing did not; a
            // second wake-up in a frame that slept only costs time.
            if (!m_Draw.TakeSlept()) host::SleepMs(1);
            // The request is usually raised inside a message handler and carried out here, where
            // the frame's tasks have finished and none of them is in the middle of its work. An
            // answer other than yes only clears the flag, so the player can ask again.
            if (m_bExitRequested == 1 && !m_pConfirm->IsAsking()) {
                // The answer as given: another question may have come since.
                if (m_nExitAnswer == CConfirmScene::kYes) {
                    m_Window.Destroy();
                    host::PostQuitMessage(0);
                }
                m_bExitRequested = 0;
            }
            if (PumpMessage() == 0) break;
        }
    }
    Shutdown();
    return 0;
}

// Order matters: the settings and read flags are written while their state still exists, and only
// then is the game reset and the buffers freed.
int CGameApp::Shutdown() {
    SetFullScreen(0);
    ReportDroppedPageText();
    CSystemData& data = m_pGameSystem->GetSystemData();
    data.SaveSystem();
    data.WriteReadFlags();
    m_pGameSystem->ResetGame();
    data.FreeStateBuffers();
    // The lock is released only after both files are written, so a copy started at this moment
    // finds them finished.
    m_pInstanceLock.reset();
    m_pGameMain->Stop();
    m_pExtraData->Clear();
    return 1;
}

// Returns 0 when a question is already open, so a second request cannot stack another on it.
// Otherwise it returns 1 whatever the player answered, so 1 does not mean yes. The result is read
// straight after Ask, which must therefore not return before there is an answer.
int CGameApp::RequestExit() {
    if (m_pConfirm->IsAsking()) return 0;
    m_pConfirm->Ask(u8"ゲームを終了します、宜しいですか？"_sj);
    m_nExitAnswer = m_pConfirm->GetResult();
    // A yes closes the movie player at once instead of waiting for Run. The back buffer's format
    // picks it: m_pMciMovie for the GDI format, m_pDxShowMovie for the others.
    if (m_nExitAnswer == CConfirmScene::kYes) {
        if (m_Draw.GetBackBuffer()->GetPixelFormat() != kPixelFormatGdi)
            m_pDxShowMovie->Close();
        else
            m_pMciMovie->Close();
    }
    // Raised for a no as well; IsExitRequested reports it until Run clears it.
    m_bExitRequested = 1;
    return 1;
}

// Ends without a question and without the exit flag. The quit message still takes Run out of its
// loop by the normal way, so Shutdown writes the data.
int CGameApp::QuitNow() {
    m_Window.Destroy();
    host::PostQuitMessage(0);
    return 1;
}

// The grayed state set here governs more than the menu: the F6 key reads it from the load item
// before it asks for a load.
int CGameApp::EnableMenuCommand(UINT id, int enable) {
    HMENU menu = host::GetMenu(GetWindowHandle());
    host::EnableMenuItem(menu, id, enable ? MF_ENABLED : MF_GRAYED);
    host::DrawMenuBar(GetWindowHandle());
    return 1;
}

// A null text leaves the item with an empty label, and a menu without the item is left as it is.
void CGameApp::SetReturnMenuText(const char* cp932) {
    if (host::MenuItem* item = host::FindMenuItem(host::GetMenu(GetWindowHandle()), IDM_RETURN_TO_TITLE)) {
        item->text = cp932 ? cp932 : "";
        host::DrawMenuBar(GetWindowHandle());
    }
}

// Any value but 0 means full screen, and the display is touched only if its state differs. The
// stored nFullScreen setting is left alone, so Shutdown can go back to a window before saving
// without losing the player's choice.
void CGameApp::SetFullScreen(int on) {
    if (on == 0) {
        if (m_Draw.IsFullscreen()) m_Draw.SetFullscreen(0);
    } else if (!m_Draw.IsFullscreen()) {
        m_Draw.SetFullscreen(1);
    }
}

// Looks at six tasks and is true if one of them is both on the task list and not blocked. A listed
// task that waits on another does not count. OnCommand and the F6 key let a save or load through
// only when this is true.
int CGameApp::IsScreenBusy() {
    auto running = [this](CTask* task, const CTaskWaitLink& link) {
        return m_TaskList.HasTask(task) && !link.IsBlocked();
    };
    return running(m_pGameMain, m_pGameMain->GetWaitLink()) || running(m_pTitle, m_pTitle->m_WaitLink) || running(m_pDxShowMovie, m_pDxShowMovie->m_WaitLink) ||
           running(m_pMciMovie, m_pMciMovie->m_WaitLink) || running(m_pSystem, m_pSystem->m_WaitLink) ||
           running(m_pSaveLoad, m_pSaveLoad->m_WaitLink);
}

// Only key presses are dropped. Key releases stay queued, so the function keys, which WndProc
// handles on release, still get through.
void CGameApp::FlushInput() {
    host::RemoveMessages(WM_KEYDOWN);
    // A release leaves only with its press: the release of a press already
    // handed out must reach the mouse, or the button stays held and captured.
    host::RemoveClicks(WM_LBUTTONDOWN, WM_LBUTTONUP);
}

// Starting the track that already plays does nothing when restart is 0, so music runs on unbroken
// from scene to scene; otherwise it is stopped and begun again. The comparison folds case: "BGM01"
// and "bgm01" are one track. A null or overlong name is ignored and leaves the current music
// playing.
void CGameApp::PlayBgm(const char* fileName, int loop, int restart) {
    if (!fileName || std::strlen(fileName) >= kNameLimit) return;
    CSoundChannel* c = m_pGameSystem->GetSoundChannel(0);
    // Both tests are needed: the name stays recorded after a track has run out, so it alone does
    // not show that the track still sounds.
    if (c->GetBuffer()->IsPlaying() && SameEntryName(m_strBgmName, fileName)) {
        if (!restart) return;
        c->Stop();
    }
    c->Play(2, fileName, loop);
    m_strBgmName = fileName;
}

void CGameApp::StopBgm() {
    m_pGameSystem->GetSoundChannel(0)->Stop();
    m_strBgmName.clear();
}

// Follows the rules of PlayBgm on channel 5 with a name of its own, so voices and music do not
// disturb each other's record.
void CGameApp::PlayVoice(const char* fileName, int loop, int restart) {
    if (!fileName || std::strlen(fileName) >= kNameLimit) return;
    CSoundChannel* c = m_pGameSystem->GetSoundChannel(5);
    if (c->GetBuffer()->IsPlaying() && SameEntryName(m_strVoiceName, fileName)) {
        if (!restart) return;
        c->Stop();
    }
    c->Play(1, fileName, loop);
    m_strVoiceName = fileName;
}

void CGameApp::StopVoice() {
    m_pGameSystem->GetSoundChannel(5)->Stop();
    m_strVoiceName.clear();
}

// Stops channel 2 alone; the effect channels 3 and 4 go on playing.
void CGameApp::StopSe() { m_pGameSystem->GetSoundChannel(2)->Stop(); }

void CGameApp::FadeOutBgm() { m_pGameSystem->GetSoundChannel(0)->StopFadeOut(0, 1000); }

int CGameApp::IsBgmPlaying() { return m_pGameSystem->GetSoundChannel(0)->GetBuffer()->IsPlaying(); }

// Being on the task list is enough here, blocked or not, whereas IsScreenBusy also wants the wait
// link unblocked.
bool CGameApp::MoviePlaying() { return m_TaskList.HasTask(m_pDxShowMovie) != 0; }

// Decides by the stored setting, not by what the display shows, then switches the display only if
// it differs from the new choice. SetFullScreen, by contrast, leaves the setting as it is.
void CGameApp::ToggleFullScreen() {
    SystemSettings& s = m_pGameSystem->GetSystemData().GetSettings();
    if (s.nFullScreen == 1) {
        if (m_Draw.IsFullscreen()) m_Draw.SetFullscreen(0);
        s.nFullScreen = 0;
    } else {
        if (!m_Draw.IsFullscreen()) m_Draw.SetFullscreen(1);
        s.nFullScreen = 1;
    }
}

// Each step may use up the key: an answer of 1 ends the chain, so at most one of the first
// questions is asked. Auto or skip mode is stopped even when a running effect then ends the call.
void CGameApp::ReturnToTitleByKey() {
    if (m_pGameMain->RequestHideWindow() == 1) return;
    m_pGameMain->StopAutoOrSkip();
    if (m_bEffectRunning == 1) return;
    if (m_pSystem->ConfirmReturnToTitle() == 1) return;
    if (m_pGameMain->AskReturnToTitle() == 1) return;
    m_pSaveLoad->ConfirmReturnToTitle();
    m_pExtraGallery->ConfirmReturnToTitle();
    m_pExtraScreen->ConfirmReturnToTitle();
}

// The menu's route skips the window, auto mode and effect checks of the key's route, and it tries
// the save and load screen before the game scene.
void CGameApp::ReturnToTitleByMenu() {
    if (m_pSystem->ConfirmReturnToTitle() == 1) return;
    if (m_pSaveLoad->ConfirmReturnToTitle() == 1) return;
    if (m_pGameMain->AskReturnToTitle() == 1) return;
    m_pExtraGallery->ConfirmReturnToTitle();
    m_pExtraScreen->ConfirmReturnToTitle();
}

// Saving and loading need IsScreenBusy and no movie; the system screen needs only that no movie
// plays. Unknown ids are ignored.
void CGameApp::OnCommand(UINT id) {
    switch (id) {
        case IDM_SAVE:
            if (!MoviePlaying() && IsScreenBusy()) m_pGameMain->RequestSave();
            break;
        case IDM_LOAD:
            if (!MoviePlaying() && IsScreenBusy()) m_pGameMain->RequestLoad();
            break;
        case IDM_SYSTEM:
            if (!MoviePlaying()) m_pGameMain->RequestSystemScreen();
            break;
        case IDM_RETURN_TO_TITLE:
            ReturnToTitleByMenu();
            break;
        case IDM_EXIT:
            RequestExit();
            break;
        case IDM_VERSION: {
            char text[256];
            std::snprintf(text, sizeof text, u8"『ぬるめら』 Version %s  %s"_sj, TOV_VERSION, TOV_MAKER_NAME);
            host::MessageBox(GetWindowHandle(), text, u8"『ぬるめら』"_sj, MB_OK | MB_ICONINFORMATION);
            break;
        }
        default:
            break;
    }
}

// Keys are handled when released. Windows repeats the press message while a key is held but sends
// one release, so holding F4 toggles the screen once.
LRESULT CGameApp::WndProc(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_DESTROY:
            host::PostQuitMessage(0);
            return 0;
        case WM_ACTIVATEAPP:
            // A wParam of 0 means another application is becoming active. Only the display
            // changes; the stored setting keeps the player's choice.
            if (wParam == 0 && m_Draw.IsFullscreen()) m_Draw.SetFullscreen(0);
            return 0;
        case WM_GETMINMAXINFO:
            if (lParam) {
                auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
                info->ptMaxSize = POINT{2000, 2000};
                info->ptMaxTrackSize = POINT{2000, 2000};
            }
            return 0;
        case WM_ERASEBKGND:
            // A nonzero answer tells Windows the background is dealt with, so it does not paint
            // over the picture between frames.
            return 1;
        case WM_SYSCOMMAND:
            // Closing the window goes through the exit question like the menu command; the window
            // itself is destroyed later, after a yes.
            if (wParam == SC_CLOSE) {
                RequestExit();
                return 1;
            }
            if (wParam == SC_SCREENSAVE) return 1;
            return 0;
        case WM_SYSKEYUP:
            // Return arrives as a system key while Alt is held, so this is Alt+Enter.
            if (wParam == VK_RETURN) ToggleFullScreen();
            return 0;
        case WM_KEYUP:
            switch (wParam) {
                case VK_F1:
                    // If this call answers 1, the press is spent on the window and no exit
                    // question appears.
                    if (m_pGameMain->RequestHideWindow() == 1) return 0;
                    m_pGameMain->StopAutoOrSkip();
                    RequestExit();
                    return 0;
                case VK_F2:
                    ReturnToTitleByKey();
                    return 0;
                case VK_F4:
                    m_pGameMain->StopAutoOrSkip();
                    ToggleFullScreen();
                    return 1;
                case VK_F5:
                    m_pGameMain->StopAutoOrSkip();
                    return 0;
                case VK_F6: {
                    if (MoviePlaying()) return 0;
                    m_pGameMain->StopAutoOrSkip();
                    // A key does not pass through the menu, so the grayed state has to be checked
                    // here. Auto or skip mode has been stopped by now even if the load is refused.
                    const host::MenuItem* load = host::FindMenuItem(host::GetMenu(GetWindowHandle()), IDM_LOAD);
                    if (load && !load->grayed && IsScreenBusy()) m_pGameMain->RequestLoad();
                    return 0;
                }
                case VK_F9:
                    m_pGameMain->StopAutoOrSkip();
                    if (m_Draw.IsFullscreen()) m_Draw.SetFullscreen(0);
                    // The setting is cleared along with the display, so the next start opens in a
                    // window too.
                    m_pGameSystem->GetSystemData().GetSettings().nFullScreen = 0;
                    host::CloseWindow(GetWindowHandle());
                    return 0;
                default:
                    return 0;
            }
        case WM_COMMAND:
            // The low word carries the command id; the high word tells where the command came
            // from.
            OnCommand(LOWORD(wParam));
            return 0;
        default:
            return 0;
    }
}

// The object lives on the stack, so every return below runs its destructor, which frees the game
// objects and any lock still held.
int GameMain(const char* commandLine) {
    CGameApp app;
    // A start refused with a box ends with an error; giving way to the copy
    // that already runs is no failure.
    const int single = app.CheckSingleInstance();
    if (single < 0) return 1;
    if (single == 0) return 0;
    if (!app.ReadInstallInfo(1)) return 1;
    CTOVApp::SetAppInfo(nullptr, nullptr, commandLine, SW_SHOW, IDI_APP_ICON, IDS_WINDOW_TITLE, IDS_WINDOW_CLASS);
    const int gdi = WantsGdiMode(commandLine);
    app.Init(800, 600, DDSCAPS_SYSTEMMEMORY, gdi);
    // The real display mode never changed, so there is nothing to restore.
    return app.StartUpFailed() ? 1 : 0;
}
