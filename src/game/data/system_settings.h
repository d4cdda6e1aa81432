// The player's settings and the system-wide progress: one record, written
// raw as sys\system.dat.
#pragma once

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>

constexpr int kSpeakerNames = 40;
constexpr int kSeenFlags = 2048;
constexpr int kVariableSlots = 2000;

struct SystemSettings {
    int32_t nFullScreen;
    int32_t nLayout[8];          // carried unchanged
    uint8_t bSpeakerColors;
    char szFace[35];
    int32_t nAntiAlias;
    int32_t nBold;
    int32_t nShadow;
    int32_t nEdge;
    uint8_t textColor[3];
    uint8_t padding91;
    int32_t nTextSpeed;          // speed x 20 ms per character
    int32_t nAutoMode;
    int32_t nAutoWait;           // steps of 500 ms
    int32_t nAutoWaitVoice;
    int32_t nReadColorOn;
    uint8_t readColor[3];
    uint8_t padding115;
    uint8_t nameColors[kSpeakerNames][4];  // red, green, blue, unused
    char szSpeakerNames[kSpeakerNames][260];
    int32_t nReserved10676;
    int32_t nWindowRed;
    int32_t nWindowGreen;
    int32_t nWindowBlue;
    int32_t nWindowOpacity;
    int32_t nSeAttenuation;      // step 0..100
    int32_t nBgmAttenuation;
    int32_t nBgmVoiceLevel;
    int32_t nVoiceAttenuation[6];
    int32_t nSeMuted;
    int32_t nBgmMuted;
    int32_t nVoiceMuted;
    int32_t nReserved10744;
    int32_t nReserved10748;
    int32_t nLowerBgmDuringVoice;
    int32_t nLoopReplayedVoices;
    int32_t nChoiceCursorGlide;
    int32_t nQuickSwitch;
    int32_t nRunOnUnread;
    int32_t nReserved10772[2];
    int32_t nLastSavedSlot;
    int32_t nReturnedToTitle;
    int32_t nSeen[kSeenFlags];   // by picture archive entry index; use CSystemData's accessors
    int32_t nSystemVariables[kVariableSlots];
    int32_t nReserved26980;
    int32_t nButtonBar;
    int32_t nReserved26988;
    int32_t nKeepSkipAutoAfterChoice;
    int32_t nEffects;            // 0 off, 1 on, 2 reduced
};
static_assert(sizeof(SystemSettings) == 27000);
static_assert(offsetof(SystemSettings, nLayout) == 4);
static_assert(offsetof(SystemSettings, bSpeakerColors) == 36);
static_assert(offsetof(SystemSettings, szFace) == 37);
static_assert(offsetof(SystemSettings, nAntiAlias) == 72);
static_assert(offsetof(SystemSettings, nBold) == 76);
static_assert(offsetof(SystemSettings, nShadow) == 80);
static_assert(offsetof(SystemSettings, nEdge) == 84);
static_assert(offsetof(SystemSettings, textColor) == 88);
static_assert(offsetof(SystemSettings, nTextSpeed) == 92);
static_assert(offsetof(SystemSettings, nAutoMode) == 96);
static_assert(offsetof(SystemSettings, nAutoWait) == 100);
static_assert(offsetof(SystemSettings, nAutoWaitVoice) == 104);
static_assert(offsetof(SystemSettings, nReadColorOn) == 108);
static_assert(offsetof(SystemSettings, readColor) == 112);
static_assert(offsetof(SystemSettings, nameColors) == 116);
static_assert(offsetof(SystemSettings, szSpeakerNames) == 276);
static_assert(offsetof(SystemSettings, nReserved10676) == 10676);
static_assert(offsetof(SystemSettings, nWindowRed) == 10680);
static_assert(offsetof(SystemSettings, nWindowOpacity) == 10692);
static_assert(offsetof(SystemSettings, nSeAttenuation) == 10696);
static_assert(offsetof(SystemSettings, nBgmAttenuation) == 10700);
static_assert(offsetof(SystemSettings, nBgmVoiceLevel) == 10704);
static_assert(offsetof(SystemSettings, nVoiceAttenuation) == 10708);
static_assert(offsetof(SystemSettings, nSeMuted) == 10732);
static_assert(offsetof(SystemSettings, nBgmMuted) == 10736);
static_assert(offsetof(SystemSettings, nVoiceMuted) == 10740);
static_assert(offsetof(SystemSettings, nLowerBgmDuringVoice) == 10752);
static_assert(offsetof(SystemSettings, nLoopReplayedVoices) == 10756);
static_assert(offsetof(SystemSettings, nChoiceCursorGlide) == 10760);
static_assert(offsetof(SystemSettings, nQuickSwitch) == 10764);
static_assert(offsetof(SystemSettings, nRunOnUnread) == 10768);
static_assert(offsetof(SystemSettings, nReserved10772) == 10772);
static_assert(offsetof(SystemSettings, nLastSavedSlot) == 10780);
static_assert(offsetof(SystemSettings, nReturnedToTitle) == 10784);
static_assert(offsetof(SystemSettings, nSeen) == 10788);
static_assert(offsetof(SystemSettings, nSystemVariables) == 18980);
static_assert(offsetof(SystemSettings, nReserved26980) == 26980);
static_assert(offsetof(SystemSettings, nButtonBar) == 26984);
static_assert(offsetof(SystemSettings, nReserved26988) == 26988);
static_assert(offsetof(SystemSettings, nKeepSkipAutoAfterChoice) == 26992);
static_assert(offsetof(SystemSettings, nEffects) == 26996);

// The volume step of channel 0..10: music 0-1, sound effects 2-4, voices 5-10.
inline int32_t ChannelAttenuationStep(const SystemSettings& s, int32_t channel) {
    return channel <= 1 ? s.nBgmAttenuation : channel <= 4 ? s.nSeAttenuation : s.nVoiceAttenuation[channel - 5];
}
// A volume step as the sound buffers take it: -70 hundredths of a decibel a
// step, never above 0 (a step read from a file may be anything).
inline int32_t AttenuationVolume(int64_t step) {
    return static_cast<int32_t>(std::clamp<int64_t>(step * -70, INT32_MIN, 0));
}
// The buffer volume (hundredths of a decibel) of a settings attenuation in
// steps of -0.7 dB. The record is read raw: a step outside 0..100 would give
// a volume a buffer cannot take, or overflow.
constexpr int32_t VolumeFromStep(int32_t step) { return (step < 0 ? 0 : step > 100 ? 100 : step) * -70; }
