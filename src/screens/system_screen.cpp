/*
 * Runs the settings screen: sliders and option rows edit working copies in the members, and
 * ApplySettings writes these to the stored settings. Prepare loads values and pictures and has to
 * come before Open, which joins the frame and freezes the scene behind. Mouse messages in WndProc
 * change values and note a released button; EventProc draws the screen and moves from kOpen
 * through kReleased to kAnswerPending, where the chosen action is carried out. Close frees the
 * pictures, so the next opening needs Prepare again.
 */
#include "screens/system_screen.h"

#include <algorithm>

#include "game/data/game_names.h"
#include "game/data/system_data.h"
#include "game/game_app.h"
#include "game/game_system.h"
#include "game/scene/game_main.h"
#include "host/text/sj_literal.h"
#include "platform/app/tov_app.h"
#include "screens/confirm_scene.h"
#include "screens/screen_common.h"
#include "screens/screens.h"
#include "screens/title_screen.h"
#include "sound/sound_channel.h"
#include "text/history.h"

namespace {

// Bounds of the slider hit areas, both exclusive. The track itself is 120 pixels long for 0 to
// 100; the rest makes room for the 11-pixel knob.
constexpr int kVolumeLeft = 576;
constexpr int kVolumeRight = 706;
constexpr int kAutoLeft = 159;
constexpr int kAutoRight = 289;
constexpr int kOptionLeft = 147;
constexpr int kButtonLeft = 488;
constexpr int kLookWidth = 160;
constexpr int kLookHeight = 19;
// The sound manager's create flag: a sample is short and played whole.
constexpr int32_t kStaticBuffer = 1;

struct Row {
    int item;
    int left;
    int top;  // the look's place; the hit area is top < y < top + 19
    int partsRow;
};
// Items 10 to 21 are options, the last three are buttons. partsRow advances by 19, the height of a
// look, so the rows fill 0 to 284 of the parts picture and the knobs follow at 285.
constexpr Row kRows[] = {
    {10, kOptionLeft, 189, 0},   {11, kOptionLeft, 209, 19},  {12, kOptionLeft, 284, 38},
    {13, kOptionLeft, 304, 57},  {14, kOptionLeft, 324, 76},  {15, kOptionLeft, 399, 95},
    {16, kOptionLeft, 419, 114}, {17, kOptionLeft, 494, 133}, {18, kOptionLeft, 514, 152},
    {19, kOptionLeft, 534, 171}, {20, kButtonLeft, 399, 190}, {21, kButtonLeft, 419, 209},
    {22, kButtonLeft, 494, 228}, {23, kButtonLeft, 514, 247}, {24, kButtonLeft, 534, 266},
};

// The knob row of slider item 1..9.
int SliderTop(int item) {
    if (item == CSystemScreen::kMusicSlider) return 91;
    if (item == CSystemScreen::kSeSlider) return 116;
    if (item == CSystemScreen::kAutoWaitSlider) return 117;
    // Voice rows are 25 apart: the third one sits at 176 + 50 = 226. Hit areas are less than 21
    // high, so neighbours do not overlap.
    return 176 + 25 * (item - CSystemScreen::kFirstVoiceSlider);
}

int32_t ClampStep(int32_t v, int32_t hi) { return std::clamp<int32_t>(v, 0, hi); }

int32_t ValueAt(int item, int x) {
    // The origin is 5 past the left bound, about half a knob, which centres the knob under the
    // pointer: x = 641 gives 60 * 100 / 120 = 50, and Draw puts that knob at 576 + 60 = 636.
    // Pixels just outside the track give values below 0 or above 100, hence the limits.
    const int32_t v = item == CSystemScreen::kAutoWaitSlider ? (x - 164) * 100 / 120 : (x - 581) * 100 / 120;
    return v <= 0 ? 0 : (v > 100 ? 100 : v);
}

// The screen lives in the game application and runs only while it stands.
SystemSettings* Settings() { return &GetGameApp()->GetGameSystem()->GetSystemData().GetSettings(); }

}  // namespace

CSystemScreen::CSystemScreen()
    : m_nState(0), m_bSceneSkip(0), m_nMusic(0), m_nSe(0), m_nVoice{}, m_nAutoWait(0), m_bSkipUnread(0),
      m_nEffects(1), m_nTextSpeedChoice(1), m_bFullScreen(0), m_nPressed(0), m_nAction(kActionBack),
      m_bTitleQuestionPending(0), m_bButtonHeld(0), m_nTitleAnswer(CConfirmScene::kNo),
      m_nAnswer(CConfirmScene::kNo) {
    SetHandler(0, &CSystemScreen::EventProc);
}

CSystemScreen::~CSystemScreen() { m_pfnHandler[0] = &CTask::EmptyProc; }

int32_t CSystemScreen::GetSliderValue(int index) const {
    if (index == 0) return m_nMusic;
    if (index == 1) return m_nSe;
    if (index >= 2 && index < 8) return m_nVoice[index - 2];
    return index == 8 ? m_nAutoWait : 0;
}

// Maps an item to the member it edits; null for options, buttons and 0, which is how WndProc tells
// sliders from the rest.
int32_t* CSystemScreen::Slider(int item) {
    if (item == kMusicSlider) return &m_nMusic;
    if (item == kSeSlider) return &m_nSe;
    if (item >= kFirstVoiceSlider && item < kFirstVoiceSlider + 6) return &m_nVoice[item - kFirstVoiceSlider];
    if (item == kAutoWaitSlider) return &m_nAutoWait;
    return nullptr;
}

void CSystemScreen::LoadSettings() {
    CGameApp* app = GetGameApp();
    SystemSettings* s = Settings();
    m_bSceneSkip = app->GetGameSystem()->GetVariables().GetValue(game_names::kSceneSkip) == 1;
    // Stored speeds 0, 1 and 3 become choices 0, 2 and 1, the reverse of kSpeeds in ApplySettings.
    // Another value leaves the choice as it was.
    if (s->nTextSpeed == 0) m_nTextSpeedChoice = 0;
    else if (s->nTextSpeed == 1) m_nTextSpeedChoice = 2;
    else if (s->nTextSpeed == 3) m_nTextSpeedChoice = 1;
    // system.dat is read unchecked: out-of-range steps would put knobs off
    // their tracks and overflow the arithmetic.
    m_nMusic = 100 - ClampStep(s->nBgmAttenuation, 100);
    // The settings hold attenuation, the sliders loudness: a stored 30 shows as 70.
    m_nSe = 100 - ClampStep(s->nSeAttenuation, 100);
    for (int i = 0; i < 6; ++i) m_nVoice[i] = 100 - ClampStep(s->nVoiceAttenuation[i], 100);
    // Stored as 0 to 10, shown as 0 to 100. ApplySettings divides by 10 and drops the rest, so a
    // knob left at 57 is stored as 5 and reads back as 50.
    m_nAutoWait = ClampStep(s->nAutoWait, 10) * 10;
    m_bFullScreen = s->nFullScreen != 0;
    m_nEffects = s->nEffects;
    m_bSkipUnread = s->nRunOnUnread != 0;
}

void CSystemScreen::LoadImages() {
    CGameApp* app = GetGameApp();
    m_Base.Free();
    m_Parts.Free();
    m_Base.Load("sys_base.bmp", app->GetPictureArchive());
    m_Parts.Load("sys_parts.bmp", app->GetPictureArchive());
}

int CSystemScreen::Prepare() {
    LoadSettings();
    LoadImages();
    return 1;
}

int CSystemScreen::Open() {
    screens::JoinFrame(this, this, m_WaitLink);
    m_nState = kOpen;
    screens::SetMenuCommands(1, 0, 0, 0);
    screens::FreezeBehind(this, this);
    m_bButtonHeld = 0;
    m_nPressed = 0;
    return 1;
}

// The bounds are exclusive, so the gaps between areas give 0. value is written only on a slider
// hit; check the returned item before using it.
int CSystemScreen::HitTest(int x, int y, int32_t* value) {
    auto slider = [&](int item, int left, int right) {
        const int top = SliderTop(item);
        if (x > left && x < right && y > top && y < top + 21) {
            if (value) *value = ValueAt(item, x);
            return true;
        }
        return false;
    };
    for (int item = kMusicSlider; item < kAutoWaitSlider; ++item)
        if (slider(item, kVolumeLeft, kVolumeRight)) return item;
    if (slider(kAutoWaitSlider, kAutoLeft, kAutoRight)) return kAutoWaitSlider;
    for (const Row& r : kRows)
        if (x > r.left && x < r.left + kLookWidth && y > r.top && y < r.top + kLookHeight) return r.item;
    return 0;
}

int CSystemScreen::Draw(CDirectDrawSurface* target) {
    if (!target || !GetApp()) return 1;
    target->Blt(0, 0, 800, 600, &m_Base, 0, 0, 0);
    for (int item = kMusicSlider; item <= kAutoWaitSlider; ++item) {
        const int32_t v = *Slider(item);
        const int left = item == kAutoWaitSlider ? kAutoLeft : kVolumeLeft;
        const int x = v <= 0 ? left : left + v * 120 / 100;
        target->Blt(x, SliderTop(item), 11, 23, &m_Parts, m_nPressed == item ? 11 : 0, 285, 1);
    }
    // The window option follows the display as it is.
    m_bFullScreen = GetApp()->GetDraw()->IsFullscreen() ? 1 : 0;
    // Written back at each draw, so a display change made elsewhere does not leave a stale option
    // or setting.
    Settings()->nFullScreen = m_bFullScreen;
    // Indexed by item number, so the order has to match kRows and the cases in WndProc. Buttons 22
    // to 24 are never selected.
    const bool selected[25] = {false, false, false, false, false, false, false, false, false, false,
                               m_bSceneSkip == 1,         m_bSceneSkip == 0,
                               m_nTextSpeedChoice == 1,   m_nTextSpeedChoice == 2,
                               m_nTextSpeedChoice == 0,   m_bSkipUnread == 0,
                               m_bSkipUnread == 1,        m_nEffects == 1,
                               m_nEffects == 2,           m_nEffects == 0,
                               m_bFullScreen == 1,        m_bFullScreen == 0,
                               false, false, false};
    const auto [px, py] = GetApp()->GetMouse()->GetPosition();
    const int hover = HitTest(px, py, nullptr);
    for (const Row& r : kRows) {
        // sx picks the column of the look: 0 is selected or pressed, 160 is hover, and -1 draws
        // nothing, leaving the row as the base picture shows it.
        int sx = -1;
        if (r.item >= kBackButton) {
            if (r.item == hover) sx = m_bButtonHeld ? 0 : kLookWidth;
        } else if (r.item == hover) {
            sx = (m_bButtonHeld || selected[r.item]) ? 0 : kLookWidth;
        } else if (selected[r.item]) {
            sx = 0;
        }
        if (sx >= 0) target->Blt(r.left, r.top, kLookWidth, kLookHeight, &m_Parts, sx, r.partsRow, 0);
    }
    return 1;
}

void CSystemScreen::StoreSceneSkip(int on) {
    if (CGameApp* app = GetGameApp())
        app->GetGameSystem()->GetVariables().SetValue(game_names::kSceneSkip, on == 1 ? 1 : 0);
}

void CSystemScreen::ApplySettings() {
    SystemSettings* s = Settings();
    StoreSceneSkip(m_bSceneSkip);
    static constexpr int32_t kSpeeds[3] = {0, 3, 1};
    if (m_nTextSpeedChoice >= 0 && m_nTextSpeedChoice <= 2) s->nTextSpeed = kSpeeds[m_nTextSpeedChoice];
    s->nBgmAttenuation = 100 - m_nMusic;
    s->nSeAttenuation = 100 - m_nSe;
    for (int i = 0; i < 6; ++i) s->nVoiceAttenuation[i] = 100 - m_nVoice[i];
    s->nAutoWait = s->nAutoWaitVoice = m_nAutoWait / 10;
    s->nFullScreen = m_bFullScreen;
    s->nEffects = m_nEffects;
    s->nRunOnUnread = m_bSkipUnread;
    if (CGameApp* app = GetGameApp()) app->GetGameMain()->ApplyVolumes();
}

// Works only while the screen's task is in the list. The answer is copied at once, since another
// question may change the confirm scene's result before EventProc acts on it.
int CSystemScreen::ConfirmReturnToTitle() {
    CGameApp* app = GetGameApp();
    if (!app || !app->GetTaskList()->HasTask(this)) return 0;
    app->GetConfirmScene()->Ask(app->GetMenuMode() == 1 ? u8"メニューに戻ります、宜しいですか？"_sj
                                                        : u8"タイトルに戻ります、宜しいですか？"_sj);
    m_nTitleAnswer = app->GetConfirmScene()->GetResult();
    m_bTitleQuestionPending = 1;
    return 1;
}

void CSystemScreen::SetMusicVolumeNow(int32_t volume) {
    CGameApp* app = GetGameApp();
    for (int channel : {0, 1})
        if (CSoundChannel* c = app->GetGameSystem()->GetSoundChannel(channel)) c->GetBuffer()->SetVolume(AttenuationVolume(100 - volume));
}

// Borrows the history's voice channel 0 and stops what plays there; without a history or channel
// nothing is heard. The volume comes from the slider, because the settings are not updated until
// ApplySettings.
void CSystemScreen::PlaySample(int item) {
    CGameApp* app = GetGameApp();
    CHistory* history = app->GetGameSystem()->GetHistory();
    CSoundChannel* channel = history ? history->GetVoiceChannel(0) : nullptr;
    if (!channel) return;
    int32_t volume = 0;
    channel->Stop();
    if (item == kSeSlider) {
        channel->SetArchive(app->GetSeArchive());
        channel->Play(kStaticBuffer, game_names::kSeSample, 0);
        volume = m_nSe;
    } else {
        const int k = item - kFirstVoiceSlider;
        channel->SetArchive(app->GetVoiceArchive());
        channel->Play(kStaticBuffer, game_names::kVoiceSampleNames[k], 0);
        volume = m_nVoice[k];
    }
    channel->GetBuffer()->SetVolume(AttenuationVolume(100 - volume));
}

LRESULT CSystemScreen::WndProc(HWND, UINT message, WPARAM, LPARAM) {
    // Close leaves the link blocked, so messages arriving after it change nothing.
    if (m_WaitLink.IsBlocked() || !GetApp()) return 0;
    CGameApp* app = GetGameApp();
    // Signed: a captured drag past the left edge gives x < 0.
    const auto [x, y] = app->GetMouse()->GetPosition();
    switch (message) {
    case WM_LBUTTONDOWN: {
        m_bButtonHeld = 1;
        if (m_nState != kOpen) return 0;
        int32_t value = 0;
        // Kept until release: a drag goes on moving this slider wherever the pointer is, and a
        // button counts only if press and release hit the same one.
        m_nPressed = HitTest(x, y, &value);
        if (int32_t* slider = Slider(m_nPressed)) {
            *slider = value;
            if (m_nPressed == kMusicSlider) SetMusicVolumeNow(value);
        }
        switch (m_nPressed) {
        case 10: m_bSceneSkip = 1; break;
        case 11: m_bSceneSkip = 0; break;
        case 12: m_nTextSpeedChoice = 1; break;
        case 13: m_nTextSpeedChoice = 2; break;
        case 14: m_nTextSpeedChoice = 0; break;
        case 15: m_bSkipUnread = 0; break;
        case 16: m_bSkipUnread = 1; break;
        case 17: m_nEffects = 1; break;
        case 18: m_nEffects = 2; break;
        case 19: m_nEffects = 0; break;
        case 20:
        case 21:
            // Takes effect at once, while the other options wait for ApplySettings.
            m_bFullScreen = m_nPressed == 20;
            Settings()->nFullScreen = m_bFullScreen;
            app->SetFullScreen(m_bFullScreen);
            break;
        default: break;
        }
        return 0;
    }
    case WM_MOUSEMOVE: {
        int32_t* slider = Slider(m_nPressed);
        if (!slider) return 0;
        int32_t value = 0;
        const bool auto_ = m_nPressed == kAutoWaitSlider;
        // Off the row the drag goes on: left of the area gives 0, beyond the track's end (159 +
        // 120 = 279 or 576 + 120 = 696) gives 100, and in between x counts at any height.
        if (HitTest(x, y, &value) == m_nPressed) *slider = value;
        else if (x < (auto_ ? kAutoLeft : kVolumeLeft)) *slider = 0;
        else if (x > (auto_ ? 279 : 696)) *slider = 100;
        else *slider = ValueAt(m_nPressed, x);
        if (m_nPressed == kMusicSlider) SetMusicVolumeNow(*slider);
        return 0;
    }
    case WM_LBUTTONUP: {
        m_bButtonHeld = 0;
        const int pressed = m_nPressed;
        // No slider stays pressed after a release, in any state.
        m_nPressed = 0;
        if (m_nState != kOpen) return 0;
        const int over = HitTest(x, y, nullptr);
        if (over >= kBackButton && over <= kExitButton) {
            // Runs even if the press began elsewhere; the screen then stays open, since only a
            // matching press leads to kReleased.
            ApplySettings();
            if (over == pressed) m_nState = kReleased;
            m_nAction = over == kBackButton ? kActionBack : (over == kTitleButton ? kActionTitle : kActionExit);
            return 1;
        }
        // Effects and voices are sampled on release, so a drag does not restart the sample at each
        // move. Music already followed the drag.
        if (pressed == kMusicSlider) {
            SetMusicVolumeNow(m_nMusic);
        } else if (pressed >= kSeSlider && pressed < kAutoWaitSlider) {
            PlaySample(pressed);
            return 1;
        }
        return 0;
    }
    case WM_RBUTTONUP:
        if (m_nState == kOpen) {
            // A right click acts as Back: changes are kept, because the Back branch of EventProc
            // applies them.
            m_nAction = kActionBack;
            m_nState = kReleased;
        }
        return 0;
    default:
        return 0;
    }
}

// In menu mode the way back leads to the gallery instead of the title, with the mode cleared and
// the menu text reset before it opens. A running scene is stopped first, and this screen closes
// last.
void CSystemScreen::LeaveTowardTitle() {
    CGameApp* app = GetGameApp();
    if (app->GetGameMain()->IsActive()) app->GetGameMain()->Stop();
    if (app->GetMenuMode() == 1) {
        app->SetMenuMode(0);
        app->SetReturnMenuText(u8"タイトル画面に戻る(&T)"_sj);
        app->GetExtraGallery()->Open(nullptr, 0);
    } else {
        app->GetTitleScreen()->OpenSkipLogo();
    }
    Close();
}

int CSystemScreen::EventProc() {
    if (m_WaitLink.CheckBlocked()) return 0;
    CGameApp* app = GetGameApp();
    // A question from ConfirmReturnToTitle is settled before the state is looked at. Changes are
    // stored whatever the answer; without a Yes the screen returns to kOpen, dropping a button
    // action still under way.
    if (m_bTitleQuestionPending) {
        m_bTitleQuestionPending = 0;
        ApplySettings();
        if (m_nTitleAnswer == CConfirmScene::kYes) {
            LeaveTowardTitle();
            return 0;
        }
        m_nState = kOpen;
    }
    CConfirmScene* confirm = app->GetConfirmScene();
    switch (m_nState) {
    case kOpen:
        Draw(screens::BackBuffer());
        break;
    case kReleased:
        if (m_nAction == kActionTitle) {
            confirm->Ask(app->GetMenuMode() == 1 ? u8"メニューに戻ります、宜しいですか？"_sj
                                                 : u8"タイトルに戻ります、宜しいですか？"_sj);
            m_nAnswer = confirm->GetResult();
        } else if (m_nAction == kActionExit) {
            confirm->Ask(u8"ゲームを終了します、宜しいですか？"_sj);
            m_nAnswer = confirm->GetResult();
        } else {
            // Back asks nothing and takes the same path with a ready Yes.
            m_nAnswer = CConfirmScene::kYes;
        }
        m_nState = kAnswerPending;
        break;
    case kAnswerPending:
        if (m_nAction == kActionBack) {
            ApplySettings();
            if (CHistory* history = app->GetGameSystem()->GetHistory()) history->ApplyVoiceVolumes();
            app->GetGameMain()->RefreshSettings();
            Close();
            screens::SetMenuCommandsAfterScreen();
        } else if (m_nAnswer != CConfirmScene::kYes) {
            m_nState = kOpen;
        } else if (m_nAction == kActionExit) {
            ApplySettings();
            app->QuitNow();
            Close();
        } else {
            LeaveTowardTitle();
        }
        break;
    default:
        break;
    }
    return 0;
}

// Clears the pressed item so that no slider is still being dragged, and lifts the freeze after the
// screen has left the frame. m_nState keeps its last value until Open sets it.
void CSystemScreen::Close() {
    m_Base.Free();
    m_Parts.Free();
    m_nPressed = 0;
    screens::LeaveFrame(this, this, m_WaitLink);
    screens::Unfreeze();
}
