// The records of one message window's page: character cells, ruby, the
// window's text style, and a backlog entry. Pages and styles are part of the
// game state and so of every save file.
#pragma once

#include <cstddef>
#include <cstdint>

struct MessageChar {
    int32_t nReserved;
    char text[4];        // one character, zero-terminated; "\n" is a line break
    int32_t nWidth;      // advance in pixels
    int32_t nHeight;
    int32_t nX;          // set by the layout
    int32_t nY;
    uint8_t red;
    uint8_t green;
    uint8_t blue;
    uint8_t reserved[2];
    uint8_t bPicture;       // 1 for an inline-picture cell
    uint8_t nPictureIndex;  // index in the icon list; 255 = not found
    uint8_t reserved2;
};
static_assert(sizeof(MessageChar) == 32);
static_assert(offsetof(MessageChar, text) == 4);
static_assert(offsetof(MessageChar, nWidth) == 8);
static_assert(offsetof(MessageChar, nX) == 16);
static_assert(offsetof(MessageChar, red) == 24);
static_assert(offsetof(MessageChar, bPicture) == 29);
static_assert(offsetof(MessageChar, nPictureIndex) == 30);

struct RubyEntry {
    int32_t nFirstCell;
    char szRuby[16];
    int32_t nBaseLength;  // bytes of the base text, an inline picture counting 2
};
static_assert(sizeof(RubyEntry) == 24);
static_assert(offsetof(RubyEntry, szRuby) == 4);
static_assert(offsetof(RubyEntry, nBaseLength) == 20);

constexpr int kPageCells = 581;
constexpr int kPageRubies = 16;
constexpr int kPageRubyGlyphs = 64;
constexpr int kVoiceChannels = 6;

struct MessagePage {
    MessageChar cells[kPageCells];
    char szVoice[kVoiceChannels][32];  // one per channel "voice01" to "voice06"
    char szSpeaker[32];
    int32_t nCharCount;
    RubyEntry ruby[kPageRubies];
    int32_t nRubyCount;
    MessageChar rubyGlyphs[kPageRubyGlyphs];
    int32_t nRubyGlyphCount;
    int32_t nRightExtent;
    int32_t nBottomExtent;
    int32_t nSpeakerColor;     // 0..39, -1 = no coloured speaker
    int32_t nFirstBacklogCell;
};
static_assert(sizeof(MessagePage) == 21276);
static_assert(offsetof(MessagePage, szVoice) == 18592);
static_assert(offsetof(MessagePage, szSpeaker) == 18784);
static_assert(offsetof(MessagePage, nCharCount) == 18816);
static_assert(offsetof(MessagePage, ruby) == 18820);
static_assert(offsetof(MessagePage, nRubyCount) == 19204);
static_assert(offsetof(MessagePage, rubyGlyphs) == 19208);
static_assert(offsetof(MessagePage, nRubyGlyphCount) == 21256);
static_assert(offsetof(MessagePage, nRightExtent) == 21260);
static_assert(offsetof(MessagePage, nBottomExtent) == 21264);
static_assert(offsetof(MessagePage, nSpeakerColor) == 21268);
static_assert(offsetof(MessagePage, nFirstBacklogCell) == 21272);

struct MessageStyle {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
    uint8_t padding;
    int32_t nTextX;
    int32_t nTextY;
    int32_t nFontWidth;
    int32_t nFontHeight;
    char szFace[32];
    uint8_t reserved[3];
    uint8_t padding2;
};
static_assert(sizeof(MessageStyle) == 56);
static_assert(offsetof(MessageStyle, nTextX) == 4);
static_assert(offsetof(MessageStyle, nFontWidth) == 12);
static_assert(offsetof(MessageStyle, nFontHeight) == 16);
static_assert(offsetof(MessageStyle, szFace) == 20);
static_assert(offsetof(MessageStyle, reserved) == 52);

// One page of the backlog; held in memory only.
struct HistoryEntry {
    MessagePage page;
    MessageStyle style;
    int32_t nWindow;
};
