// The live state of the running story and the plain header of a save file.
// A save file holds GameState byte for byte, so its layout is a file format;
// no pointer lives in it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/scene/layer_record.h"
#include "game/scene/picture_slot.h"
#include "sound/channel_record.h"
#include "text/message_records.h"

constexpr int kWindowCount = 3;
constexpr int kTextChoices = 5;
constexpr int kMaskChoices = 16;
constexpr int kCallStackEntries = 100;
constexpr int kChannelCount = 11;
constexpr int kPictureSlots = 100;
constexpr int kPlaces = 4;

struct ChoiceEntry {
    uint8_t nKind;       // 0 text choice, 1 mask choice in use
    uint8_t nIndex;      // the entry's own number
    char szScript[32];   // script to load before jumping; empty = the current one
    char szLabel[32];
    char szText[150];    // a mask choice keeps its colour at entry bytes 148..150
    int32_t nWithReturn; // 1: a return point is pushed before jumping
    int32_t nDisabled;   // 1: the row has no target
};
static_assert(sizeof(ChoiceEntry) == 224);
static_assert(offsetof(ChoiceEntry, szScript) == 2);
static_assert(offsetof(ChoiceEntry, szLabel) == 34);
static_assert(offsetof(ChoiceEntry, szText) == 66);
static_assert(offsetof(ChoiceEntry, nWithReturn) == 216);
static_assert(offsetof(ChoiceEntry, nDisabled) == 220);
// Entry bytes 148, 149 and 150 (red, green, blue of a mask choice).
constexpr size_t kMaskColorOffset = 148 - offsetof(ChoiceEntry, szText);

// What "WinFrame", "WinImage" and "WinSetPry" noted for one window; never read back.
struct WindowFrameNote {
    int32_t nShown;
    int32_t nReserved[4];
    uint8_t reserved[4];
    uint8_t reserved2[16];
    char szPicture[32];
    uint8_t nPriority;
    uint8_t padding[3];
};
static_assert(sizeof(WindowFrameNote) == 76);
static_assert(offsetof(WindowFrameNote, szPicture) == 40);
static_assert(offsetof(WindowFrameNote, nPriority) == 72);

struct WeatherRecord {
    int32_t nOn;
    char szPicture[32];      // snow only
    int32_t nCamera[3];
    int32_t nDirection[3];   // degrees
    int32_t nWind[3];
    int32_t nCount;
    int32_t nUpdateInterval; // ms
};
static_assert(sizeof(WeatherRecord) == 80);
static_assert(offsetof(WeatherRecord, nCamera) == 36);
static_assert(offsetof(WeatherRecord, nDirection) == 48);
static_assert(offsetof(WeatherRecord, nWind) == 60);
static_assert(offsetof(WeatherRecord, nCount) == 72);
static_assert(offsetof(WeatherRecord, nUpdateInterval) == 76);

struct PlaceEntry {
    uint8_t bUsed;
    uint8_t bWithReturn;
    char szScript[32];
    char szLabel[32];
    char szCharacter[32];
    char szPlace[32];
};
static_assert(sizeof(PlaceEntry) == 130);
static_assert(offsetof(PlaceEntry, szLabel) == 34);
static_assert(offsetof(PlaceEntry, szCharacter) == 66);
static_assert(offsetof(PlaceEntry, szPlace) == 98);

struct GameState {
    char szScript[32];
    uint32_t nScriptText;  // always 0: the script's text is owned outside the state
    int32_t nStatement;    // index of the next statement to run
    char szSceneTitle[32];
    MessagePage pages[kWindowCount];
    MessageStyle styles[kWindowCount];
    WindowFrameNote frames[kWindowCount];
    int32_t nCurrentWindow;
    int32_t nReserved64300;
    uint8_t reserved64304[4];
    int32_t nReserved64308;
    ChoiceEntry choices[kTextChoices];
    ChoiceEntry maskChoices[kMaskChoices];
    char szMaskPicture[32];
    int32_t nChoiceCount;
    int32_t nMaskChoiceCount;
    uint8_t bChoiceRun;
    uint8_t padding69057[3];
    char szCallScript[kCallStackEntries][260];
    int32_t nCallStatement[kCallStackEntries];
    int32_t nCallDepth;
    int32_t nSelectionMode;  // 0 none, 1 text choices, 2 mask choices, 3 places
    LayerBlock shown;
    LayerBlock current;
    LayerRecord windowLayers[8];
    int32_t nWindowOrder[8];
    ChannelRecord channels[kChannelCount];
    int32_t nSystemIcons;
    WeatherRecord rain;
    WeatherRecord snow;
    WeatherRecord leaves;
    uint8_t reserved98400[672];
    int32_t nReserved99072[2];
    uint8_t reserved99080[44];
    char szWeatherMask[32];
    PictureSlot slots[kPictureSlots];
    int32_t nWaitIcon;
    int32_t nInputLock;
    int32_t nStopwatch;       // millisecond time of "SyncStart"
    int32_t nWindowsShown;
    int32_t nWindowPosGiven;
    int32_t nNovelWindow;
    char szReserved103980[32];
    int32_t nHoveredPlace;
    int32_t nPlaceCount;
    PlaceEntry places[kPlaces];
    uint8_t padding104540[4];
    int32_t nSavedPriority[4];
    int32_t nReserved104560;
    uint8_t bSavedFrameShown;
    uint8_t padding104565[3];
    uint8_t bSpeedOverride;
    uint8_t padding104569[3];
    int32_t nOverrideSpeed;
};
static_assert(sizeof(GameState) == 104576);
static_assert(offsetof(GameState, nScriptText) == 32);
static_assert(offsetof(GameState, nStatement) == 36);
static_assert(offsetof(GameState, szSceneTitle) == 40);
static_assert(offsetof(GameState, pages) == 72);
static_assert(offsetof(GameState, styles) == 63900);
static_assert(offsetof(GameState, frames) == 64068);
static_assert(offsetof(GameState, nCurrentWindow) == 64296);
static_assert(offsetof(GameState, nReserved64300) == 64300);
static_assert(offsetof(GameState, choices) == 64312);
static_assert(offsetof(GameState, maskChoices) == 65432);
static_assert(offsetof(GameState, szMaskPicture) == 69016);
static_assert(offsetof(GameState, nChoiceCount) == 69048);
static_assert(offsetof(GameState, nMaskChoiceCount) == 69052);
static_assert(offsetof(GameState, bChoiceRun) == 69056);
static_assert(offsetof(GameState, szCallScript) == 69060);
static_assert(offsetof(GameState, nCallStatement) == 95060);
static_assert(offsetof(GameState, nCallDepth) == 95460);
static_assert(offsetof(GameState, nSelectionMode) == 95464);
static_assert(offsetof(GameState, shown) == 95468);
static_assert(offsetof(GameState, current) == 96272);
static_assert(offsetof(GameState, windowLayers) == 97076);
static_assert(offsetof(GameState, nWindowOrder) == 97684);
static_assert(offsetof(GameState, channels) == 97716);
static_assert(offsetof(GameState, nSystemIcons) == 98156);
static_assert(offsetof(GameState, rain) == 98160);
static_assert(offsetof(GameState, snow) == 98240);
static_assert(offsetof(GameState, leaves) == 98320);
static_assert(offsetof(GameState, reserved98400) == 98400);
static_assert(offsetof(GameState, nReserved99072) == 99072);
static_assert(offsetof(GameState, reserved99080) == 99080);
static_assert(offsetof(GameState, szWeatherMask) == 99124);
static_assert(offsetof(GameState, slots) == 99156);
static_assert(offsetof(GameState, nWaitIcon) == 103956);
static_assert(offsetof(GameState, nInputLock) == 103960);
static_assert(offsetof(GameState, nStopwatch) == 103964);
static_assert(offsetof(GameState, nWindowsShown) == 103968);
static_assert(offsetof(GameState, nWindowPosGiven) == 103972);
static_assert(offsetof(GameState, nNovelWindow) == 103976);
static_assert(offsetof(GameState, szReserved103980) == 103980);
static_assert(offsetof(GameState, nHoveredPlace) == 104012);
static_assert(offsetof(GameState, nPlaceCount) == 104016);
static_assert(offsetof(GameState, places) == 104020);
static_assert(offsetof(GameState, nSavedPriority) == 104544);
static_assert(offsetof(GameState, nReserved104560) == 104560);
static_assert(offsetof(GameState, bSavedFrameShown) == 104564);
static_assert(offsetof(GameState, bSpeedOverride) == 104568);
static_assert(offsetof(GameState, nOverrideSpeed) == 104572);

// The plain beginning of every save file.
struct SaveHeader {
    int32_t nDate[5];        // year, month, day, hour, minute
    char szDate[18];         // "%d/%02d/%02d/%02d:%02d"
    char szSceneTitle[40];
    char szMessage[260];     // the current page's text, line breaks as CR LF
    uint8_t padding[2];
    int32_t nReserved[2];
    uint8_t thumbnail[22500];  // 100 x 75, blue, green, red, top row first
};
static_assert(sizeof(SaveHeader) == 22848);
static_assert(offsetof(SaveHeader, szDate) == 20);
static_assert(offsetof(SaveHeader, szSceneTitle) == 38);
static_assert(offsetof(SaveHeader, szMessage) == 78);
static_assert(offsetof(SaveHeader, nReserved) == 340);
static_assert(offsetof(SaveHeader, thumbnail) == 348);
