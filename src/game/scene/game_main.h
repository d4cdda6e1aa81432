// The in-game scene: one task (handler 0 draws the frame, handler 1 runs the
// story) and one message target. It owns the surfaces the scene is composed
// on, the picture slots its layers show, the choices window and the running
// scene's state. The layers themselves live in the game state, so that a
// save holds them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "game/data/game_state.h"
#include "game/scene/picture_slot_table.h"
#include "platform/app/message_target.h"
#include "platform/app/task.h"
#include "platform/draw/direct_draw_surface.h"
#include "text/history.h"
#include "text/mes_win_draw.h"
#include "text/select.h"
#include "text/text_layer.h"

class CArchive;
class CEffectBase;
class CGameApp;
class CGameSystem;
class CLeafEffect;
class CRainEffect;
class CSnowEffect;
struct SystemSettings;

constexpr int kSceneLayers = 6;   // background and character slots 0..4
constexpr int kCharacterSlots = 5;
constexpr int kWindowLayers = 8;  // frames 0..2, text areas 3..5, choices 6, name plate 7
constexpr int kChoicesLayer = 6;
constexpr int kTextAreaLayer = 3;   // the first of the three text areas
constexpr int kNamePlateLayer = 7;
constexpr int32_t kNamePlateSlot = 10;  // the picture slot the name plate shows
// The place selection's four places, by their top-left corners, and their size.
constexpr int kPlaceWidth = 320;
constexpr int kPlaceHeight = 109;
constexpr int32_t kPlacePos[kPlaces][2] = {{341, 73}, {371, 195}, {401, 317}, {431, 439}};
constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 600;
constexpr int kRevealEntries = 581;  // one per cell a page can hold
// The scene's own cross-fades: into the settings screen and the place
// selection, and the message window's going and coming back.
constexpr uint32_t kSystemScreenFadeMs = 500;
constexpr uint32_t kPlaceSelectionFadeMs = 500;
constexpr uint32_t kWindowFadeMs = 100;
constexpr int kFirstVoiceChannel = 5;
constexpr int kLastVoiceChannel = 10;

// A wait on the clock: "TW", a fade's wait, auto mode's delay.
struct TimerRecord {
    int32_t nActive;
    uint32_t dwStart;
    int32_t nDuration;  // ms, never below 0
};

// The typing of a page: one entry per cell, shown one after another.
struct RevealEntry {
    int32_t bShown;
    int32_t bDone;
    int32_t nX;
    int32_t nY;
    int32_t nWidth;
    int32_t nHeight;  // the cell's height + 2
    float fLevel;
};

struct TextReveal {
    uint32_t dwStart;
    int32_t nInterval;  // ms per character
    int32_t nNext;
    int32_t nCount;
    RevealEntry entries[kRevealEntries];
};

class CGameMain : public CTask, public CMessageTarget, public CMessageWindowScene {
public:
    CGameMain();
    ~CGameMain() override;
    LRESULT WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) override;

    // The game system (script, state, settings) and the picture archive.
    void Bind(CGameSystem* system, CArchive* pictures);
    CGameSystem* GetGameSystem() const { return m_pSystem; }
    CArchive* GetPictureArchive() const { return m_pPictures; }
    // The surface handler 0 presents into: the application's back buffer
    // unless one is set here.
    void SetBackBuffer(CDirectDrawSurface* back) { m_pBackBuffer = back; }
    CDirectDrawSurface* GetBackBuffer();

    // Layers. A layer holds one reference on its slot while the slot is not -1.
    // SetLayerImage refuses a name of 32 bytes or more (0, nothing changed);
    // otherwise both give 1, also when the picture got no slot.
    int SetLayerImage(LayerRecord& layer, std::string_view file, CArchive* archive);
    int SetLayerColor(LayerRecord& layer, int32_t width, int32_t height, int red, int green, int blue, int alpha);
    // 0 when the layer has no slot; the layer stays in use.
    int ClearLayer(LayerRecord& layer);
    static void SetLayerPos(LayerRecord& layer, int32_t x, int32_t y);
    // Draw order by descending priority; equal priorities keep layer order.
    static void SortLayers(LayerBlock& block);
    static void SortWindowLayers(GameState& state);

    // Composes the block over the whole surface and sets the redraw request.
    void ComposePage(CDirectDrawSurface* surface, const LayerBlock& block);
    // The same with the highlight masks laid over, for the save thumbnail.
    void ComposePageMasked(CDirectDrawSurface* surface, const LayerBlock& block);
    void DrawWindows(CDirectDrawSurface* target, const GameState& state) override;
    void DrawWaitIcon(CDirectDrawSurface* target, int x, int y) override;
    void RestoreAndDrawWindows(CDirectDrawSurface* target, const GameState& state);
    // Reads a mask picture into an existing plane the way the weather mask
    // is read: into a plane of its own, then copied over, clipped; the rest
    // keeps its bytes. False when the picture cannot be read.
    bool LoadMaskPlane(CAlphaPlane* plane, std::string_view name);

    CDirectDrawSurface* GetPageSurface(int i) { return (i == 0 || i == 1) ? &m_Page[i] : nullptr; }
    CDirectDrawSurface* GetPartsSurface(int i) { return i == 0 ? &m_WindowParts : nullptr; }
    CDirectDrawSurface* GetFrameSurface() { return &m_Frame; }
    CDirectDrawSurface* GetWorkSurface(int i) { return (i >= 0 && i < 3) ? &m_Work[i] : nullptr; }
    CDirectDrawSurface* GetWeatherMaskSurface() { return &m_WeatherMask; }
    CDirectDrawSurface* GetPlacePartsSurface() { return &m_PlaceParts; }
    void ReleaseSurfaces();

    // Task handler 0.
    int DrawProc();

    // The scene's side of the script command the interpreter parsed last.
    int ExecuteCommand(GameState& state);
    // 1 when the picture archive holds the name; its seen flag is set then.
    int MarkImageSeen(std::string_view name, int unused);
    // The picture becomes the background of both layer blocks and pages, as
    // an "UpDate" shows it (the flip-book's last frame).
    void ShowAsBackground(std::string_view file);

    CPictureSlotTable& GetSlots() { return m_Slots; }
    CSelect& GetSelect() { return m_Select; }
    CTaskWaitLink& GetWaitLink() { return m_WaitLink; }

    // Task handler 1: the scene's frame logic, which runs the script when
    // nothing waits.
    int EventProc();
    // Steps the interpreter until a statement needs a wait (or the frame's
    // statement budget is spent).
    int RunScript();
    // 0 when skip mode was on, else 1; skip mode is off afterwards.
    int StopSkip();
    // 0 when auto mode was on (now off, with a redraw); else StopSkip's result.
    int StopAutoOrSkip();
    int StopAutoOrSkipNoRedraw();
    void ReplayVoices();
    void DuckBgm();
    static int IsBgmLowered();
    static void ClearBgmLowered();

    static void StartTimer(TimerRecord& timer, int32_t ms);
    static int IsTimerExpired(TimerRecord& timer);
    static void ResetTextReveal(TextReveal& block, int32_t shown, int32_t total);
    static void InitTextReveal(TextReveal& block, const MessagePage& page, int32_t from, int32_t total,
                               int32_t interval);
    int UpdateTextReveal(TextReveal& block, int mode);
    // A whole reset: every entry hidden, count 0.
    static void ClearTextReveal(TextReveal& block);
    // Scene input. The pending commands and the buttons share their codes.
    static constexpr int32_t kCommandAuto = 5;
    static constexpr int32_t kCommandSave = 6;
    static constexpr int32_t kCommandLoad = 7;
    static constexpr int32_t kCommandBacklog = 8;
    static constexpr int32_t kCommandSystem = 9;
    static constexpr int32_t kCommandCloseBar = 10;
    static constexpr int32_t kCommandTitle = 11;
    static constexpr int32_t kCommandExit = 12;
    static constexpr int32_t kCommandSkip = 13;
    static constexpr int32_t kCommandHideWindow = 15;
    void DrawButtons(CDirectDrawSurface* target);
    void ResetButtonState();
    int32_t GetPendingCommand() const { return m_nPendingCommand; }
    int32_t GetHoverButton() const { return m_nHoverButton; }
    int32_t GetChoiceMove() const { return m_nChoiceMove; }
    int32_t GetBacklogRequest() const { return m_bBacklogRequest; }
    int32_t GetBarRequest() const { return m_bBarRequest; }
    // What the player and the application ask of the running scene.
    void RequestAdvance() { m_bAdvanceRequest = 1; }
    void RequestBar() { m_bBarRequest = 1; }
    void RequestBacklog() { m_bBacklogRequest = 1; }
    // 1 when the scene took the key for its message window.
    int RequestHideWindow();
    void RequestSystemScreen();
    void RequestSave();
    void RequestLoad();
    // The player's return to the title (after the confirmation).
    // 1 when the scene runs and took the request.
    int AskReturnToTitle();
    // Script "TitleReturn": 1 = with "MENU", 0 = without.
    void RequestTitleReturn(int menu) { m_nReturnRequest = menu ? kReturnByScriptMenu : kReturnByScript; }
    // The button under the mouse, or at (x, y); 0 for none.
    int HitTestButtons();
    int HitTestButtons(int x, int y) const;
    // The bar button's rectangle: 0, or -1 for another code.
    static int GetButtonRect(int code, RECT* rect);
    int PressButton(int button);
    int DispatchCommand();
    int OpenSystemScreen();
    // From the extras: back to the gallery without a question.
    void ReturnToTitle();
    // Menu item 40088: 0 "back to the title", 1 "back to the menu".
    void SetReturnMenuText(int n);
    // The keyboard's choice move, served in the frame's logic.
    void ServeChoiceMove(GameState& state);

    // Windows, choices and sound.
    void ShowChoices(GameState& state);
    void ShowMaskChoices(GameState& state);
    // Loads the used places' pictures, counts them and hides their
    // characters; with draw 1 the pictures go into the map (when there is one).
    int LoadPlaceImages(CDirectDrawSurface* target, GameState& state, int draw);
    int Jump(GameState& state, std::string_view script, std::string_view label, int32_t withReturn);
    void RedrawMessageWindows(GameState& state);
    void ApplyVolumes();
    void RefreshSettings();

    // Lifecycle.
    int NewGame(const std::string& scriptFile);
    int Start();
    int Stop();
    int IsActive() const;
    void ResetScene();
    int RestoreScene(GameState& state);
    // The task list and the target list the scene joins; the application's
    // unless set.
    void SetTaskList(CTaskList* list) { m_pTaskList = list; }
    void SetMessageWindowTask(CMesWinDraw* task) { m_pMesWinDraw = task; }
    // The weather the scene stops and restarts; the application's unless set.
    void SetWeather(CRainEffect* rain, CSnowEffect* snow, CLeafEffect* leaves) {
        m_pRain = rain;
        m_pSnow = snow;
        m_pLeaves = leaves;
    }

    // The runner's state.
    int32_t IsSkipping() const { return m_bSkipping; }
    void SetSkipping(int32_t v) { m_bSkipping = v; }
    int32_t GetPageWait() const { return m_bPageWait; }
    int32_t GetRevealState() const { return m_nRevealState; }
    int32_t GetAdvanceRequest() const { return m_bAdvanceRequest; }
    int32_t GetScriptEndRequest() const { return m_bScriptEnd; }
    const TimerRecord& GetTimedWait() const { return m_TimedWait; }
    const TimerRecord& GetAutoWait() const { return m_AutoWait; }
    const TextReveal& GetReveal() const { return m_Reveal; }
    CTextLayer& GetTextLayer() { return m_TextLayer; }

    // Scene state the drawing reads.
    int32_t GetRedrawRequest() const { return m_nRedrawRequest; }
    void SetRedrawRequest(int32_t v) { m_nRedrawRequest = v; }
    int32_t GetWindowsDirty() const { return m_bWindowsDirty; }
    void SetWindowsDirty(int32_t v) { m_bWindowsDirty = v; }
    int32_t GetState() const override { return m_nSceneState; }
    void SetState(int32_t v) { m_nSceneState = v; }
    int32_t GetHoverChoice() const { return m_nHoverChoice; }
    void SetHoverChoice(int32_t v) { m_nHoverChoice = v; }
    int32_t IsLeftButtonHeld() const { return m_bLeftButtonHeld; }
    void SetLeftButtonHeld(int32_t v) { m_bLeftButtonHeld = v; }
    int32_t IsBarOpen() const { return m_bBarOpen; }
    void SetBarOpen(int32_t v) { m_bBarOpen = v; }
    // Whether the message-window draw task runs.
    int32_t IsMessageWindowEnabled() const {
        return m_pMesWinDraw ? m_pMesWinDraw->IsEnabled() : m_bMessageWindowEnabled;
    }
    void SetMessageWindowEnabled(int32_t v) {
        m_bMessageWindowEnabled = v;
        if (m_pMesWinDraw) m_pMesWinDraw->SetEnabled(v);
    }

private:
    using CommandProc = int (CGameMain::*)(GameState&);
    struct SceneCommand {
        const char* name;
        CommandProc proc;
    };
    static const SceneCommand* FindCommand(std::string_view name);

    GameState* LiveState() const;
    // The slot's surface when the slot is 0..99 and its surface has pixels.
    CDirectDrawSurface* DrawablePicture(int32_t slot);
    void Compose(CDirectDrawSurface* surface, const LayerBlock& block, bool masked);
    bool DrawLayer(CDirectDrawSurface* surface, const LayerRecord& layer, const LayerBlock& block, bool masked);
    void DrawHighlight(CDirectDrawSurface* surface, const LayerRecord& layer);
    void DrawHoveredPlace(CDirectDrawSurface* surface);
    void DrawWindowLayer(CDirectDrawSurface* target, const LayerRecord& layer, int width, int height);

    // Picture commands.
    const std::string& Arg(int32_t k) const;
    int32_t Num(int32_t k) const;
    static LayerRecord* CharacterLayer(GameState& state, int32_t slot);
    LayerRecord* ArgbLayer(GameState& state, int32_t slot);
    void ApplyTint(const LayerRecord& layer);
    int CmdBgSet(GameState& state);
    int CmdChrSet(GameState& state);
    int CmdBgSetColor(GameState& state);
    int CmdBgSetXY(GameState& state);
    int CmdChrSetXY(GameState& state);
    int CmdBgSetRate(GameState& state);
    int CmdSetArgb(GameState& state);
    int CmdChrSetPry(GameState& state);
    int CmdChrDel(GameState& state);
    int CmdMirelEffect(GameState& state);
    int CmdReversal(GameState& state);
    // Transitions, screen effects, weather, movies, the date card and the
    // training window.
    int CmdUpDate(GameState& state);
    int CmdEffect(GameState& state);
    int CmdWeatherMask(GameState& state);
    int CmdRain(GameState& state);
    int CmdRainPow(GameState& state);
    int CmdSnow(GameState& state);
    int CmdSnowPow(GameState& state);
    int CmdSnowSpeed(GameState& state);
    int CmdCameraPosition(GameState& state);
    int CmdCameraDirection(GameState& state);
    int CmdWindDirection(GameState& state);
    int CmdLeaf(GameState& state);
    int CmdLeafPow(GameState& state);
    int CmdMoviePlay(GameState& state);
    int CmdDate(GameState& state);
    int CmdPlayStart(GameState& state);
    int CmdPlayEnd(GameState& state);
    int OpenTrainingWindow(GameState& state, bool endOfDay);
    bool StartTransition(GameState& state, std::string_view name);
    void FinishInstantChange(GameState& state, std::string_view name);
    void PrepareScroll(GameState& state);
    // Effects off in the settings, or the scene skipping.
    bool EffectsOff();
    // The argument as a duration: below 0 counts as 0, halved at setting 2.
    uint32_t EffectDuration(int32_t k);
    void WaitOnEffect(CEffectBase* effect, int32_t skippable);
    // The scripts' cross-fade over the whole screen with the scene waiting on
    // it in sceneState (-1 keeps the state). Without an application the
    // target gets the end picture at once.
    void CrossFade(uint32_t ms, CDirectDrawSurface* from, CDirectDrawSurface* to, CDirectDrawSurface* target,
                   int32_t skippable, int32_t sceneState);
    // Waits on a task only when it is listed; sceneState -1 keeps the state.
    bool WaitOnTask(CTask* task, CTaskWaitLink& link, int32_t sceneState);
    // Window, choice and sound commands.
    int CmdWinFrame(GameState& state);
    int CmdWinClear(GameState& state);
    int CmdTw(GameState& state);
    int CmdWinPos(GameState& state);
    int CmdWinSetPry(GameState& state);
    int CmdWinImage(GameState& state);
    int CmdWinType(GameState& state);
    int CmdSystemIcon(GameState& state);
    int CmdSltRun(GameState& state);
    int CmdSltMaskRun(GameState& state);
    int CmdSndPlay(GameState& state);
    int CmdSndStop(GameState& state);
    int CmdTitleReturn(GameState& state);
    int CmdSltMaskSet(GameState& state);
    int CmdSltPlaceAdd(GameState& state);
    int CmdSltPlaceDel(GameState& state);
    int CmdSltPlaceRun(GameState& state);
    void LoadFramePicture(const LayerRecord& frame, const char* picture);
    void SetChannelVolumeFromSettings(int32_t channel);
    void AfterSoundCommand(int32_t channel, int32_t fadeArg);
    void SaveAutoAndSkipForChoice();
    void OnKeyUp(GameState& state, WPARAM key);
    void StartSkipByKey();
    // Moves the mouse, as the scene sees it and on the screen, to a client point.
    void MoveCursorTo(int x, int y);
    void HoverBarButton(int code);
    bool IsChoiceRowEnabled(const GameState& state, int row) const;
    int FirstEnabledRow(const GameState& state) const;
    void HoverChoiceRow(const GameState& state, int row);
    void WaitOn(CTask* task, CTaskWaitLink& link);
    void RestoreAutoAndSkipAfterChoice();
    void FadeWindows(const GameState& state);

    // Runner steps.
    SystemSettings& Settings();
    int AnyVoicePlaying() const;
    static int32_t CurrentWindow(const GameState& state);
    CDirectDrawSurface* TextAreaPicture(const GameState& state);
    void EndPlaceSelection(GameState& state);
    void StopVoices();
    void DrawNamePlate(GameState& state);
    void ReadTextCheck();
    int TakeChoice(GameState& state);
    void SetFrameRate(uint32_t fps);
    CMesWinDraw* MessageWindowTask();
    void BindWeather();
    void RestartWeather(const GameState& state);
    // The restore's steps.
    void CreateSceneSurfaces();
    void RestoreWindowFrame(GameState& state);
    bool HoldsRestoredPicture(const GameState& state, int32_t slot, std::string_view picture);
    void OfferChoicesAgain(GameState& state);
    void RestoreChannels(const GameState& state);
    CTaskList* TaskList() const;

    // The frame's steps, in the order EventProc takes them. Each Serve* step
    // looks at its own request and is true when the frame ends there.
    void ResumeAfterWait();
    bool ServeScriptEnd(GameState& state, CGameApp& app);
    void ShowButtonPress(const GameState& state);
    bool ServeReturnRequest(CGameApp& app);
    static void EndReplay(CGameApp& app);
    bool ServeSystemScreenRequest();
    bool ServeBacklogRequest();
    void BringBackWindowOnClick(const GameState& state);
    bool ServeClick(GameState& state);
    bool ClickOnBar(const GameState& state);
    bool ServeBarRequest();
    void HighlightChoiceUnderMouse(GameState& state);
    void RaisePlaceUnderMouse(GameState& state);
    void TypePage();
    bool AutoMayWait(const GameState& state);
    void ShowTypedPage(const GameState& state, CDirectDrawSurface* area);
    void StartAutoWaitAfterVoice(const GameState& state);

    static constexpr int32_t kReturnByPlayer = 1;
    static constexpr int32_t kReturnByScript = 2;
    static constexpr int32_t kReturnByScriptMenu = 3;

    CTaskWaitLink m_WaitLink;
    int32_t m_nSavedAuto;
    int32_t m_nSavedSkip;
    int32_t m_bWindowsDirty;
    int32_t m_nHoverButton;
    CDirectDrawSurface m_Page[2];
    CDirectDrawSurface m_WindowParts;
    CDirectDrawSurface m_Work[3];
    CDirectDrawSurface m_Frame;
    CDirectDrawSurface m_WeatherMask;
    CDirectDrawSurface m_ScrollSurface;
    CDirectDrawSurface m_PlaceParts;
    CDirectDrawSurface m_PlacePictures[kPlaces];
    CPictureSlotTable m_Slots;
    CSelect m_Select;
    CHistory m_History;

    int32_t m_nRedrawRequest;
    int32_t m_nSceneState;
    int32_t m_nHoverChoice;
    int32_t m_bBarOpen;
    int32_t m_bLeftButtonHeld;
    int32_t m_bMessageWindowEnabled;

    int32_t m_bScriptEnd;
    int32_t m_bEndFlag;
    int32_t m_bPageWait;
    int32_t m_bAdvanceRequest;
    int32_t m_bBarRequest;
    int32_t m_nRevealState;
    int32_t m_bBacklogRequest;
    int32_t m_bSkipping;
    int32_t m_bSystemScreenRequest;
    int32_t m_nReturnRequest;
    int32_t m_nPendingCommand;
    int32_t m_nChoiceMove;
    int32_t m_nWaitIconCall;
    // The icon frame last laid on which target, -1 when the last call drew
    // none: a frame with nothing drawn since shows it still.
    int32_t m_nWaitIconShown = -1;
    const CDirectDrawSurface* m_pWaitIconTarget = nullptr;
    // The wait is on a flip-book, which leaves the effect-running flag set.
    int32_t m_bFlipBookWait = 0;
    TimerRecord m_TimedWait;
    // The duration of a "TW" that skipping did not wait for, -1 when the
    // last "TW" waited or had none.
    int32_t m_nSkippedWaitMs = -1;
    TimerRecord m_AutoWait;
    TextReveal m_Reveal;
    CTextLayer m_TextLayer;
    CTaskList* m_pTaskList;
    CMesWinDraw* m_pMesWinDraw;
    CRainEffect* m_pRain;
    CSnowEffect* m_pSnow;
    CLeafEffect* m_pLeaves;

    CGameSystem* m_pSystem;
    CArchive* m_pPictures;
    CDirectDrawSurface* m_pBackBuffer;

    // The overlay last laid over a page, kept while its name, archive and
    // layout stay the same: the picture never changes during a run.
    CDirectDrawSurface m_Overlay;
    std::string m_OverlayName;
    CArchive* m_pOverlayArchive = nullptr;
    PixelFormat m_nOverlayFormat = kPixelFormat8888;
    bool m_bOverlayLoaded = false;
};
