/*
 * Keeps the ring of past pages and runs the screen that browses it. Open flags the scene's task
 * and target out, composes the backdrop and starts at the newest position. After that WndProc sets
 * flags and moves the position, EventProc turns hover and clicks into moves, replays or a close
 * request, and DrawProc lays the entries out again when m_bDirty is set. HitTest reads the layout
 * left by the last draw, so m_Layout and m_nShown tie the two together. A close is a request in
 * m_bClose that the next EventProc carries out, since Close frees the surfaces.
 */
#include "text/history.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>

#include "game/game_app.h"
#include "game/game_system.h"
#include "effects/leaf_effect.h"
#include "effects/rain_effect.h"
#include "effects/snow_effect.h"
#include "game/scene/game_main.h"
#include "platform/app/tov_app.h"
#include "resources/main_menu.h"
#include "text/mes_win_draw.h"
#include "text/text_drawing.h"

namespace {

constexpr int kButtonX = 626;
constexpr int kButtonWidth = 160;
constexpr int kButtonHeight = 29;
constexpr int kEntryX = 127;
constexpr int kEntryWidth = 480;
constexpr int kEntryPictureHeight = 450;
constexpr int kIconWidth = 40;
constexpr int kIconHeight = 34;
// The icons lie directly under the seven button strips in the parts picture: 7 x 29 = 203.
constexpr int kIconSourceY = 203;

// A button's hover code, its top on the screen and the top of its strip in the parts picture; x
// and size are common to the whole column.
struct Button {
    int code;
    int y;
    int sourceY;
};
constexpr Button kButtons[] = {
    {CHistory::kToOldest, 155, 0},   {CHistory::kBack5, 187, 29},     {CHistory::kBack1, 219, 58},
    {CHistory::kForward1, 268, 87},  {CHistory::kForward5, 300, 116}, {CHistory::kToNewest, 332, 145},
    {CHistory::kClose, 381, 174},
};

const SystemSettings& Settings() { return GetGameApp()->GetGameSystem()->GetSystemData().GetSettings(); }

int32_t VoiceVolume(const SystemSettings& s, int slot) { return AttenuationVolume(s.nVoiceAttenuation[slot]); }

// The count is clamped before it bounds a loop, so a bad value cannot lead past the cell array.
int32_t UsedCells(const MessagePage& page) { return std::clamp<int32_t>(page.nCharCount, 0, kPageCells); }

}  // namespace

CHistory::CHistory()
    : m_Layout{}, m_nShown(0), m_bClose(0), m_bDirty(0), m_bClick(0), m_bPressed(0), m_pSceneTask(nullptr),
      m_pSceneTarget(nullptr), m_nPosition(0), m_nPositions(0), m_nHover(0), m_nHoveredEntry(-1),
      m_nPlayingEntry(-1), m_szHoveredVoices{}, m_nHoveredVoiceSlot(0), m_bReplaying(0),
      m_pRing(static_cast<HistoryEntry*>(std::calloc(kHistoryEntries, sizeof(HistoryEntry)))), m_nHead(0),
      m_nCount(0), m_bWeatherPaused(0), m_nWeatherEnabled{1, 1, 1} {
    // The ring comes from calloc and goes back through free, which run no constructors or
    // destructors, so the entry type must need neither.
    static_assert(std::is_trivially_default_constructible_v<HistoryEntry> && std::is_trivially_destructible_v<HistoryEntry>);
    if (!m_pRing) throw std::bad_alloc();
    SetName("CHistory::EventProc");
    SetHandler(0, &CHistory::EventProc);
    SetHandler(1, &CHistory::DrawProc);
    ClearRing();
}

CHistory::~CHistory() {
    // From here on a call through the handlers reaches an empty procedure instead of a method of
    // an object being torn down.
    m_pfnHandler[0] = &CTask::EmptyProc;
    m_pfnHandler[1] = &CTask::EmptyProc;
    // A backlog open when the program ends must leave no task behind in the
    // list: the channels' destructors walk it after the scene is gone.
    if (CTOVApp* app = GetApp(); app && app->GetTaskList()->HasTask(this)) app->GetTaskList()->RemoveTask(this);
}

void CHistory::FreeRing::operator()(HistoryEntry* ring) const { std::free(ring); }

// The memset is skipped while m_bRingClean is 1, as it is on the constructor's call. The non-const
// accessors reset the flag, so a writer must fetch its entry again after a clear; writing through
// an older reference would leave the flag at 1 over used data.
void CHistory::ClearRing() {
    if (!m_bRingClean) std::memset(m_pRing.get(), 0, sizeof(HistoryEntry) * kHistoryEntries);
    m_bRingClean = 1;
    m_nHead = 0;
    m_nCount = 0;
}

// The count stops at 99 while the head keeps circling. After the 100th page the head is back at 0
// and the count is 99, so entries 1 to 99 can be shown and entry 0 is the next to be overwritten.
void CHistory::Advance() {
    m_nHead = (m_nHead + 1) % kHistoryEntries;
    if (m_nCount < kHistoryShown) ++m_nCount;
}

// Six explicit line breaks add one step of 116 pixels: 5 breaks give 116, 6 give 232. Automatic
// line ends are not counted.
int32_t CHistory::EntryHeight(const MessagePage& page) {
    int32_t breaks = 0;
    for (int32_t i = 0; i < UsedCells(page); ++i) breaks += std::strcmp(page.cells[i].text, "\n") == 0;
    return (breaks / 6 + 1) * 116;
}

// Runs on Open as well as on Close, so opening again while open starts from freed surfaces and
// unloaded channels.
void CHistory::ReleaseResources() {
    m_SavedScreen.Free();
    m_Background.Free();
    for (CDirectDrawSurface& s : m_EntryPictures) s.Free();
    m_Parts.Free();
    for (CSoundChannel& c : m_Voices) {
        c.Stop();
        c.Unload();
    }
}

int CHistory::Open(CTask* scene, CMessageTarget* target) {
    if (m_nCount == 0) return 0;
    CGameApp* app = GetGameApp();
    for (UINT id : {IDM_RETURN_TO_TITLE, IDM_SAVE, IDM_LOAD, IDM_SYSTEM}) app->EnableMenuCommand(id, 0);
    app->GetWindow()->GetTargetList()->Register(this, 0);
    app->GetTaskList()->AddTask(this, kPriorityScene);
    if (CMesWinDraw* window = app->GetMesWinDraw()) window->SetEnabled(0);
    // Both pointers are kept so that Close can list the scene again; the task and the target must
    // therefore outlive the open backlog.
    m_pSceneTask = scene;
    m_pSceneTarget = target;
    if (scene) scene->m_bKilled = 1;
    if (target) target->SetRemoved(1);
    ReleaseResources();
    m_bClose = m_bClick = m_bPressed = 0;
    m_bDirty = 1;
    m_nHoveredEntry = m_nPlayingEntry = -1;
    m_nHover = kNothing;
    // A position is the index of the top entry, counted from the oldest one that can be shown.
    // With 12 entries there are 8 positions, and the last one, 7, covers entries 7 to 11.
    m_nPositions = m_nCount >= 5 ? m_nCount - 4 : m_nCount;
    m_nPosition = m_nPositions - 1;

    CDirectDrawSurface* back = app->GetDraw()->GetBackBuffer();
    // The backdrop is composed once, from the scene's page and the picture laid over it, so that a
    // redraw restores it with a single copy.
    m_Background.Create(800, 600, DDSCAPS_SYSTEMMEMORY);
    if (CDirectDrawSurface* page = app->GetGameMain()->GetPageSurface(0)) m_Background.Blt(0, 0, 800, 600, page, 0, 0, 0);
    CDirectDrawSurface dim;
    if (dim.Load("LOG_BASE.BMP", app->GetPictureArchive()) == 0) m_Background.Blt(0, 0, 800, 600, &dim, 0, 0, 2);
    m_Parts.Load("LOG_PARTS.BMP", app->GetPictureArchive());
    m_SavedScreen.Create(800, 600, DDSCAPS_SYSTEMMEMORY);
    // The back buffer as it stood at opening; EventProc puts it back just before it calls Close.
    m_SavedScreen.Blt(0, 0, 800, 600, back, 0, 0, 0);
    for (int i = 0; i < kShownEntries; ++i) {
        m_EntryPictures[i].Create(kEntryWidth, kEntryPictureHeight, DDSCAPS_SYSTEMMEMORY);
        m_Layout[i] = EntryLayout{};
        m_TextLayers[i].SetTarget(&m_EntryPictures[i]);
    }
    m_nShown = 0;
    PauseWeather();
    m_bReplaying = 0;
    return 1;
}

// Records the three enabled states before switching the effects off. An effect that does not exist
// is recorded as enabled, and gets that value if it exists by the time of ResumeWeather.
void CHistory::PauseWeather() {
    CGameApp* app = GetGameApp();
    // Opened again while open: the states kept first are the ones to give back.
    if (m_bWeatherPaused) return;
    m_bWeatherPaused = 1;
    CRainEffect* rain = app->GetRainEffect();
    CSnowEffect* snow = app->GetSnowEffect();
    CLeafEffect* leaves = app->GetLeafEffect();
    m_nWeatherEnabled[0] = rain ? rain->IsEnabled() : 1;
    m_nWeatherEnabled[1] = snow ? snow->IsEnabled() : 1;
    m_nWeatherEnabled[2] = leaves ? leaves->IsEnabled() : 1;
    if (rain) rain->SetEnabled(0);
    if (snow) snow->SetEnabled(0);
    if (leaves) leaves->SetEnabled(0);
}

void CHistory::ResumeWeather() {
    CGameApp* app = GetGameApp();
    if (!m_bWeatherPaused) return;
    m_bWeatherPaused = 0;
    if (CRainEffect* rain = app->GetRainEffect()) rain->SetEnabled(m_nWeatherEnabled[0]);
    if (CSnowEffect* snow = app->GetSnowEffect()) snow->SetEnabled(m_nWeatherEnabled[1]);
    if (CLeafEffect* leaves = app->GetLeafEffect()) leaves->SetEnabled(m_nWeatherEnabled[2]);
}

// Undoes Open: the menu commands, the message window, the scene's task and target, and the
// weather. Saving and loading come back only when the menu mode is 0. The saved screen is freed
// here too, so it must have been copied back beforehand.
int CHistory::Close() {
    CGameApp* app = GetGameApp();
    const int story = app->GetMenuMode() ? 0 : 1;
    app->EnableMenuCommand(IDM_RETURN_TO_TITLE, 1);
    app->EnableMenuCommand(IDM_SAVE, story);
    app->EnableMenuCommand(IDM_LOAD, story);
    app->EnableMenuCommand(IDM_SYSTEM, 1);
    SetRemoved(1);
    m_bKilled = 1;
    if (CMesWinDraw* window = app->GetMesWinDraw()) window->SetEnabled(1);
    ReleaseResources();
    m_bReplaying = 0;
    m_nPlayingEntry = -1;
    if (m_pSceneTask) app->GetTaskList()->AddTask(m_pSceneTask, kPriorityScene);
    if (m_pSceneTarget) app->GetWindow()->GetTargetList()->Register(m_pSceneTarget, 0);
    m_pSceneTask = nullptr;
    m_pSceneTarget = nullptr;
    ResumeWeather();
    return 1;
}

void CHistory::LayoutEntries() {
    // The head lies just past the newest entry, so going back by the count finds the oldest one to
    // show. With head 5, count 99 and position 0 this gives -94, which wraps to 6, just past the
    // hidden entry 5. One addition is enough because the count stays below the ring size.
    int32_t first = m_nHead - m_nCount + m_nPosition;
    if (first < 0) first += kHistoryEntries;
    const int32_t shown = std::min<int32_t>(m_nCount - m_nPosition, kShownEntries);
    int32_t y = 12;
    m_nShown = 0;
    for (int i = 0; i < kShownEntries; ++i) m_Layout[i].bUsed = 0;
    for (int32_t i = 0; i < shown; ++i) {
        const int32_t index = (first + i) % kHistoryEntries;
        const HistoryEntry& entry = m_pRing[index];
        EntryLayout& record = m_Layout[i];
        record.nRingIndex = index;
        // An entry without voices keeps slot 0: its icon click plays nothing.
        record.nVoiceSlot = 0;
        for (int k = 0; k < kVoices; ++k) {
            std::memcpy(record.szVoices[k], entry.page.szVoice[k], sizeof record.szVoices[k]);
            record.szVoices[k][sizeof record.szVoices[k] - 1] = 0;
            // The last slot with a voice wins: with voices in slots 0 and 3 the record keeps 3.
            // ReplayVoices takes its volume from that slot.
            if (record.szVoices[k][0]) record.nVoiceSlot = k;
        }
        CDirectDrawSurface* picture = &m_EntryPictures[i];
        // Backlog pages never take the read colour.
        ClearAndDrawMessagePage(picture, entry.page, 128, 0, 0);
        char speaker[sizeof entry.page.szSpeaker];
        // Copied so that the last byte can be forced to zero; the ring's entry is const here and
        // may fill its field to the end.
        std::memcpy(speaker, entry.page.szSpeaker, sizeof speaker);
        speaker[sizeof speaker - 1] = 0;
        DrawTextStringSized(picture, speaker, 10, 9, 13, 13, 255, 255, 255, 0);
        record.nX = kEntryX;
        record.nY = y;
        record.nWidth = kEntryWidth;
        record.nHeight = EntryHeight(entry.page);
        record.bUsed = 1;
        ++m_nShown;
        y += record.nHeight;
        // An entry that would start below the screen is not laid out. With heights of 232 the tops
        // are 12, 244 and 476, the next would be 708, and m_nShown stays at 3.
        if (y > 600) break;
    }
}

// Layout and drawing happen only for a dirty frame. The flag is cleared after LayoutEntries, and
// the shown entries and the hit areas then come from the same layout.
int CHistory::DrawProc() {
    if (!m_bDirty) return 0;
    LayoutEntries();
    m_bDirty = 0;
    CDirectDrawSurface* back = GetApp()->GetDraw()->GetBackBuffer();
    back->Blt(0, 0, 800, 600, &m_Background, 0, 0, 0);
    for (int i = 0; i < m_nShown; ++i) {
        const EntryLayout& r = m_Layout[i];
        bool voiced = false;
        for (const auto& name : r.szVoices) voiced = voiced || name[0];
        if (voiced) {
            const bool lit = r.nRingIndex == m_nHoveredEntry || r.nRingIndex == m_nPlayingEntry;
            // The icon goes down first and the entry's text picture, which covers the same area,
            // is laid over it.
            back->Blt(r.nX + 23, r.nY + 30, kIconWidth, kIconHeight, &m_Parts, lit ? kIconWidth : 0, kIconSourceY, 2);
        }
        // An entry can be taller than its picture: 18 breaks give a height of 464, and the copy is
        // held to the 450 rows that exist.
        back->Blt(r.nX, r.nY, kEntryWidth, std::min(r.nHeight, kEntryPictureHeight), &m_EntryPictures[i], 0, 0, 2);
    }
    for (const Button& b : kButtons)
        if (b.code == m_nHover)
            back->Blt(kButtonX, b.y, kButtonWidth, kButtonHeight, &m_Parts, m_bPressed ? kButtonWidth : 0, b.sourceY, 2);
    return 0;
}

// Returns the hover code and, for an icon, also stores its entry, voice names and slot, which
// ReplayVoices uses later. The comparisons are strict, so a button's outermost left column and top
// row do not count: the column responds from x 627 to 785.
int CHistory::HitTest(int x, int y) {
    if (x > kButtonX && x < kButtonX + kButtonWidth)
        for (const Button& b : kButtons)
            if (y > b.y && y < b.y + kButtonHeight) return b.code;
    for (int i = 0; i < m_nShown; ++i) {
        const EntryLayout& r = m_Layout[i];
        if (!r.bUsed) continue;
        // The same rectangle as the icon drawn in DrawProc, 40 by 34 at an offset of 23 and 30;
        // the two must change together.
        if (r.nX + 23 < x && x < r.nX + 63 && r.nY + 30 < y && y < r.nY + 64) {
            m_nHoveredEntry = r.nRingIndex;
            std::memcpy(m_szHoveredVoices, r.szVoices, sizeof m_szHoveredVoices);
            m_nHoveredVoiceSlot = r.nVoiceSlot;
            return kVoiceIcon;
        }
    }
    m_nHoveredEntry = -1;
    return kNothing;
}

// The inner max keeps the upper bound from dropping below 0, which std::clamp does not allow. From
// position 3, a move by -5 ends at 0.
void CHistory::Move(int32_t by) {
    m_nPosition = std::clamp<int32_t>(m_nPosition + by, 0, std::max<int32_t>(m_nPositions - 1, 0));
}

void CHistory::ReplayVoices() {
    CGameApp* app = GetGameApp();
    const SystemSettings& s = Settings();
    if (s.nVoiceMuted != 0) return;
    const int32_t slot = std::clamp<int32_t>(m_nHoveredVoiceSlot, 0, kVoices - 1);
    for (int k = 0; k < kVoices; ++k) {
        CSoundChannel& c = m_Voices[k];
        // Channels without a voice in this entry are stopped too, so nothing of the previous
        // replay sounds on.
        c.Stop();
        // Bound again before every replay: the settings screen plays its
        // samples on the first channel from either archive.
        c.SetArchive(app->GetVoiceArchive());
        if (m_szHoveredVoices[k][0]) c.Play(2, m_szHoveredVoices[k], s.nLoopReplayedVoices == 1 ? 1 : 0);
        // The six channels share the volume of the one slot chosen at layout, not that of their
        // own index.
        c.GetBuffer()->SetVolume(VoiceVolume(s, slot));
    }
    m_bReplaying = 1;
    // The mark is set even if no voice was named; EventProc takes it away once it finds no channel
    // playing.
    m_nPlayingEntry = m_nHoveredEntry;
}

// The order matters: a pending close first, then a command, which ends the frame and leaves a
// click waiting in m_bClick, then the replay mark, the hover and at last the click, which acts on
// the hover code just found.
int CHistory::EventProc() {
    CGameApp* app = GetGameApp();
    // Once closed, nothing of this frame may touch the freed pictures.
    if (m_bClose == 1) {
        app->GetDraw()->GetBackBuffer()->Blt(0, 0, 800, 600, &m_SavedScreen, 0, 0, 0);
        Close();
        return 0;
    }
    // A command the menu or a key asked for is carried out as in the scene.
    if (app->GetGameMain()->DispatchCommand()) return 0;
    // A replayed voice that has ended frees its entry's mark.
    if (m_bReplaying) {
        bool playing = false;
        for (CSoundChannel& c : m_Voices) playing = playing || c.GetBuffer()->IsPlaying();
        if (!playing) {
            m_bReplaying = 0;
            m_nPlayingEntry = -1;
            m_bDirty = 1;
        }
    }
    // What is under the mouse.
    const auto [x, y] = app->GetMouse()->GetPosition();
    const int32_t hover = HitTest(x, y);
    if (hover != m_nHover) m_bDirty = 1;
    m_nHover = hover;
    // A click on a button moves through the log, replays the voices or closes.
    if (m_bClick == 1) {
        m_bPressed = 0;
        switch (m_nHover) {
        case kToOldest: m_nPosition = 0; break;
        case kBack5: Move(-5); break;
        case kBack1: Move(-1); break;
        case kToNewest: m_nPosition = m_nPositions - 1; break;
        case kForward5: Move(5); break;
        case kForward1: Move(1); break;
        case kVoiceIcon: ReplayVoices(); break;
        case kClose: m_bClose = 1; break;
        default: break;
        }
        // Clamps once more, because two of the cases above set the position directly.
        Move(0);
        m_bClick = 0;
        m_bDirty = 1;
    }
    return 0;
}

LRESULT CHistory::WndProc(HWND, UINT message, WPARAM wParam, LPARAM) {
    // Taken before any move, so that a forward key closes the log only when it was already at the
    // newest position, not when it has just arrived there.
    const bool newest = m_nPosition >= m_nPositions - 1;
    switch (message) {
    case WM_KEYUP:
        if (wParam == VK_PRIOR) {
            if (m_nPosition > 0) {
                Move(-5);
                m_bDirty = 1;
            }
        } else if (wParam == VK_NEXT) {
            if (newest) m_bClose = 1;
            Move(5);
            m_bDirty = 1;
        } else if (wParam == VK_UP || wParam == 'B') {
            if (m_nPosition > 0) {
                Move(-1);
                m_bDirty = 1;
            }
        } else if (wParam == VK_DOWN || wParam == 'F') {
            if (newest) m_bClose = 1;
            Move(1);
            m_bDirty = 1;
        }
        break;
    case WM_LBUTTONDOWN:
        m_bPressed = 1;
        m_bDirty = 1;
        break;
    case WM_LBUTTONUP:
        m_bPressed = 0;
        // The click is only noted; its target is whatever the mouse is over when EventProc next
        // handles it, not the coordinates of this message.
        m_bClick = 1;
        break;
    case WM_RBUTTONUP:
        m_bClose = 1;
        break;
    case WM_MOUSEWHEEL: {
        // Signed delta x 65536 plus the key state, in the low 32 bits.
        const auto packed = static_cast<int32_t>(static_cast<uint32_t>(wParam));
        const int32_t before = m_nPosition;
        // One message moves one entry, whatever the size of its delta. A delta of 0 leaves just
        // the key state, which is below 0x10000 and moves nothing. Unlike the keys, the wheel does
        // not close the log at the newest position.
        if (packed < 0 && m_nPosition < m_nPositions - 1) ++m_nPosition;
        else if (packed >= 0x10000 && m_nPosition > 0) --m_nPosition;
        if (m_nPosition != before) m_bDirty = 1;
        break;
    }
    default:
        break;
    }
    return 0;
}

// Brings changed settings to an open backlog at once, while its channels may be sounding; if the
// task is not listed they are left alone.
void CHistory::ApplyVoiceVolumes() {
    const SystemSettings& s = Settings();
    if (!GetApp()->GetTaskList()->HasTask(this)) return;
    m_bDirty = 1;
    for (int i = 0; i < kVoices; ++i) {
        if (s.nVoiceMuted == 1) m_Voices[i].Stop();
        else m_Voices[i].GetBuffer()->SetVolume(VoiceVolume(s, i));
    }
}

// The replay mark is left as it is: the next EventProc to reach its check finds the channels
// silent, clears the mark and asks for a redraw.
void CHistory::StopVoices() {
    for (CSoundChannel& c : m_Voices)
        if (c.GetBuffer()->IsPlaying()) c.Stop();
}
