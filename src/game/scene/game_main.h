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
#include "text/select.h"

class CArchive;
class CGameSystem;

constexpr int kSceneLayers = 6;   // background and character slots 0..4
constexpr int kCharacterSlots = 5;
constexpr int kWindowLayers = 8;  // frames 0..2, text areas 3..5, choices 6, name plate 7
constexpr int kChoicesLayer = 6;
constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 600;

class CGameMain : public CTask, public CMessageTarget {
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
    void DrawWindows(CDirectDrawSurface* target, const GameState& state);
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

    CPictureSlotTable& GetSlots() { return m_Slots; }
    CSelect& GetSelect() { return m_Select; }
    CTaskWaitLink& GetWaitLink() { return m_WaitLink; }

    // Task handler 1: the script runner.
    int EventProc();
    // Scene input.
    void DrawButtons(CDirectDrawSurface* target);
    void ResetButtonState();
    // Lifecycle.
    void ResetScene();
    int RestoreScene(GameState& state);

    // Scene state the drawing reads.
    int32_t GetRedrawRequest() const { return m_nRedrawRequest; }
    void SetRedrawRequest(int32_t v) { m_nRedrawRequest = v; }
    int32_t GetWindowsDirty() const { return m_bWindowsDirty; }
    void SetWindowsDirty(int32_t v) { m_bWindowsDirty = v; }
    int32_t GetState() const { return m_nSceneState; }
    void SetState(int32_t v) { m_nSceneState = v; }
    int32_t GetHoverChoice() const { return m_nHoverChoice; }
    void SetHoverChoice(int32_t v) { m_nHoverChoice = v; }
    int32_t IsLeftButtonHeld() const { return m_bLeftButtonHeld; }
    void SetLeftButtonHeld(int32_t v) { m_bLeftButtonHeld = v; }
    int32_t IsBarOpen() const { return m_bBarOpen; }
    void SetBarOpen(int32_t v) { m_bBarOpen = v; }
    // Whether the message-window draw task runs.
    int32_t IsMessageWindowEnabled() const { return m_bMessageWindowEnabled; }
    void SetMessageWindowEnabled(int32_t v) { m_bMessageWindowEnabled = v; }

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

    int32_t m_nRedrawRequest;
    int32_t m_nSceneState;
    int32_t m_nHoverChoice;
    int32_t m_bBarOpen;
    int32_t m_bLeftButtonHeld;
    int32_t m_bMessageWindowEnabled;

    CGameSystem* m_pSystem;
    CArchive* m_pPictures;
    CDirectDrawSurface* m_pBackBuffer;
};
