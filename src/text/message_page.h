// Operations on one message window's page: clearing, and the checked reads
// every user of a page goes through. Pages come back from save files as
// they were stored, so no count or index in one is trusted. Appending text
// and keeping pages in the backlog are CGameSystem's, which runs the layout.
#pragma once

#include <cstdint>
#include <string_view>

#include "host/window/win_types.h"
#include "text/message_records.h"

constexpr int kPageLines = 18;
constexpr int kLineGap = 9;       // pixels above every line, where its ruby sits
constexpr int kRubyGlyphSize = 7;
constexpr int kBacklogGlyphSize = 13;
// The cell text of an inline picture: "■", as wide as a two-byte character.
constexpr char kPictureMark[] = "\x81\xA1";

// Every byte 0, the speaker colour -1. What the page's layouts dropped is
// logged now, in one line each for its characters and its ruby.
int ClearMessagePage(MessagePage& page);
// Logs what the pages not cleared yet dropped (at the program's end).
void ReportDroppedPageText();

// The counts of a page brought into range (negative counts as 0).
int32_t PageCellCount(const MessagePage& page);
int32_t PageRubyCount(const MessagePage& page);
int32_t PageRubyGlyphCount(const MessagePage& page);
// 0..39, or -1 for none and for any value outside that range.
int32_t PageSpeakerColor(const MessagePage& page);
// 0 when outside 0..the cell count.
int32_t PageFirstBacklogCell(const MessagePage& page);

// The cell's text: at most one whole character of its four bytes; a lead
// byte without a follower gives nothing.
std::string_view CellText(const MessageChar& cell);
bool IsLineBreakCell(const MessageChar& cell);
bool IsPictureCell(const MessageChar& cell);
// The thirteen marks that may stand as a line's 25th character.
bool IsClosingMark(std::string_view character);

// The line layout on its own; CGameSystem::LayoutMessagePage runs it.
void LayoutPage(MessagePage& page, const MessageStyle& style, const RECT& bounds);
// Fills the entry from the page as the backlog keeps it: the cells from the
// first backlog cell on, 13 × 13 and white, laid out again from the style's
// origin within 800 pixels.
void CopyPageToHistoryEntry(const MessagePage& page, const MessageStyle& style, int32_t window,
                            HistoryEntry& entry);
