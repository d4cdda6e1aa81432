/*
 * Checks how message text becomes placed cells on a page, and how a page is copied to the backlog.
 * AppendText turns CP932 bytes into cells and then lays out the whole page again, so positions,
 * extents and ruby glyphs are checked after an append and not between steps. Limits run through
 * the tests: 18 lines, 581 cells, 16 ruby entries, 64 ruby glyphs. The later tests give damaged
 * counts, broken text and full pages, and expect them to be clamped or dropped. The Backlog tests
 * push pages into a ring of history entries.
 */
#include "text/message_page.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/game_system.h"
#include "support/cp932.h"
#include "support/recorders.h"
#include "text/history.h"

namespace {

using testsupport::Sj;

// Works on UTF-8; callers pass the result through Sj to get the CP932 bytes the page takes.
std::string Repeat(const char* utf8, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += utf8;
    return s;
}

constexpr RECT kScreen{0, 0, 800, 600};

// A system, an empty page and a style with known sizes. The expected positions follow from these:
// text starts at x 5, and the first line stands at 40 + 9 = 49.
class PageTest : public ::testing::Test, public testsupport::BoxesAndLogs {
protected:
    void SetUp() override {
        system = std::make_unique<CGameSystem>();
        // The page is cleared before its first use, as appending reads the counts already in it.
        ClearMessagePage(page);
        style = MessageStyle{};
        style.red = 10, style.green = 20, style.blue = 30;
        style.nTextX = 5;
        style.nTextY = 40;
        style.nFontWidth = 22;
        style.nFontHeight = 22;
    }
    // Message text as the interpreter appends it.
    int32_t Append(const std::string& cp932, const RECT& bounds = kScreen) {
        // New cells go in at the current count, after what is there. The text is passed as a C
        // string, so it ends at its first zero byte.
        return system->AppendText(page, page.nCharCount, style, cp932.c_str(), bounds);
    }
    // "WinRubi": the entry first, then its base text.
    void AppendRuby(const std::string& base, const std::string& ruby, int32_t baseLength) {
        RubyEntry& r = page.ruby[page.nRubyCount++];
        // The count is the index of the next cell, so it has to be read before the base text goes
        // in; afterwards it would point past the base.
        r.nFirstCell = page.nCharCount;
        // Copies at most size - 1 bytes and relies on the cleared page for the final zero.
        std::strncpy(r.szRuby, ruby.c_str(), sizeof r.szRuby - 1);
        // The length is in bytes: 4 for two kanji, 2 for one.
        r.nBaseLength = baseLength;
        Append(base);
    }

    std::unique_ptr<CGameSystem> system;
    MessagePage page;
    MessageStyle style;
};

// One append of a layout case: text, and the font height it is set in.
struct Piece {
    std::string text;
    int height = 22;
};

// right is the right edge of the bounds the text is laid out in; lineCells counts line feeds as
// cells too.
struct LayoutCase {
    const char* what;
    std::vector<Piece> pieces;
    std::vector<int> lineCells;  // cells on each line, in order
    int right = 800;
};

// A line takes 24 characters. A closing mark or a picture may stand as the 25th; anything else
// goes to the next line. A line feed right after that automatic break becomes the first cell of
// the new line and ends none, so 24 characters, a line feed and two more give {24, 3}.
TEST_F(PageTest, LayoutPutsEveryCellOnItsLine) {
    const std::string a24 = Repeat("あ", 24);
    const std::string pic = "{" + Sj("星") + "}";
    std::vector<Piece> marks;
    for (const char* m : {"、", "。", "」", "！", "？", "）", "〕", "］", "｝", "〉", "》", "』", "】"})
        marks.push_back({Sj(a24 + m)});
    marks.push_back({Sj("い")});
    std::vector<int> thirteenMarkLines(13, 25);
    thirteenMarkLines.push_back(1);
    // The right edge case: cells are 22 wide with 1 between, so cell k starts at 5 + 23k. The 20th
    // ends at 442 + 22 = 464; a 21st would end at 487, past 480, and so opens the next line.
    const std::vector<LayoutCase> cases = {
        {"short line", {{Sj("あいう")}}, {3}},
        {"24 characters then a line feed: the break is absorbed", {{Sj(a24) + "\n" + Sj("いう")}}, {24, 3}},
        {"a closing mark stays as the 25th and a second line feed ends an empty line",
         {{Sj(a24 + "。") + "\n\n" + Sj("い")}}, {25, 2, 1}},
        {"every closing mark may stand 25th", marks, thirteenMarkLines},
        {"a mark as the 24th character, then an ordinary one", {{Sj(Repeat("あ", 23) + "」い")}}, {24, 1}},
        {"a picture after the 24th character is the 25th cell", {{Sj(a24) + pic + Sj("い")}}, {25, 1}},
        {"the page's last character, 24th on its line, ends no line early", {{Sj(a24)}}, {24}},
        {"a 25th ordinary character breaks before it", {{Sj(a24 + "い")}}, {24, 1}},
        {"the 25th character always ends its line", {{Sj(a24 + "。。")}}, {25, 1}},
        {"30 characters and a line feed: the break after the automatic one is kept",
         {{Sj(Repeat("あ", 30)) + "\n" + Sj("い")}}, {24, 7, 1}},
        {"one-byte characters count as characters", {{std::string(26, 'a')}}, {24, 2}},
        {"the right edge breaks a line", {{Sj(Repeat("あ", 25))}}, {20, 5}, 480},
        {"line feeds alone", {{"\n\n" + Sj("あ")}}, {1, 1, 1}},
        {"appends continue the line", {{Sj("あい")}, {Sj("うえ") + "\n"}, {Sj("お")}}, {5, 1}},
        {"taller cells push the next line down", {{Sj("あ")}, {Sj("い") + "\n", 30}, {Sj("う")}, {"\n" + Sj("え")}},
         {3, 2, 1}},
    };
    system->GetIconList().Add(Sj("星"), "icon_star.bmp");
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.what);
        ClearMessagePage(page);
        for (const Piece& p : c.pieces) {
            style.nFontHeight = p.height;
            Append(p.text, RECT{0, 0, c.right, 600});
        }
        int total = 0;
        for (int n : c.lineCells) total += n;
        // Stops here on a wrong count, since the walk below indexes cells by the expected one.
        ASSERT_EQ(page.nCharCount, total);
        int i = 0;
        // Works the line tops out again on its own: the gap, then the line, then its tallest cell.
        // Two lines of 22 stand at 49 and 49 + 22 + 9 = 80.
        int64_t lineY = style.nTextY;
        int right = 0, bottom = 0;
        for (size_t line = 0; line < c.lineCells.size(); ++line) {
            lineY += kLineGap;
            int tallest = 0;
            for (int k = 0; k < c.lineCells[line]; ++k, ++i) {
                const MessageChar& cell = page.cells[i];
                SCOPED_TRACE("cell " + std::to_string(i));
                EXPECT_EQ(cell.nY, lineY);
                // A break cell can stand inside a line: in the case {25, 2, 1} the second line
                // holds an absorbed line feed and the one that ends it. The cell after the
                // absorbed one starts at the left edge again, though k is 1.
                const bool afterBreak = k == 0 || IsLineBreakCell(page.cells[i - 1]);
                EXPECT_EQ(cell.nX, afterBreak ? style.nTextX : page.cells[i - 1].nX + page.cells[i - 1].nWidth + 1);
                tallest = std::max(tallest, cell.nHeight);
                right = std::max(right, cell.nX + cell.nWidth);
                bottom = std::max(bottom, cell.nY + cell.nHeight);
            }
            lineY += tallest;
        }
        // The extents are the furthest right and bottom edges over the cells of the page.
        EXPECT_EQ(page.nRightExtent, right);
        EXPECT_EQ(page.nBottomExtent, bottom);
    }
}

// Cells 2 and 4 are the line feeds, so lines begin at cells 0, 3 and 5. The 22-pixel cell shares
// its top with the 30-pixel one next to it; lines are aligned at the top.
TEST_F(PageTest, LineTopsFollowTheTallestCellOfEachLine) {
    style.nFontHeight = 22;
    Append(Sj("あ"));
    style.nFontHeight = 30;
    Append(Sj("い") + "\n");
    style.nFontHeight = 16;
    Append(Sj("う") + "\n" + Sj("え"));
    EXPECT_EQ(page.cells[0].nY, 40 + 9);          // the first line stands 9 below the text top
    EXPECT_EQ(page.cells[1].nY, 49);
    EXPECT_EQ(page.cells[3].nY, 49 + 30 + 9);     // below the 30-pixel cell of line 0
    EXPECT_EQ(page.cells[5].nY, 88 + 16 + 9);
    EXPECT_EQ(page.nBottomExtent, 113 + 16);
}

TEST_F(PageTest, CellsTakeTextSizeAndColour) {
    system->GetIconList().Add("A", "a.bmp");
    system->GetIconList().Add(Sj("マ"), "ma.bmp");  // trail byte 0x7D, the byte of "}"
    // Three kinds of cell in one text: a one-byte character is half the font width, 11 of 22; a
    // line feed is 0 wide but keeps its height; a name in braces becomes one picture cell holding
    // a square. A name that is not found gets index 255.
    Append("x" + Sj("あ") + "\n{A}{" + Sj("マ") + "}{nope}{" + std::string(32, 'n') + "}{" + Sj("マ") + "x");
    struct Want {
        std::string text;
        int width;
        int picture;
        int index;
    };
    const std::vector<Want> want = {
        {"x", 11, 0, 0},       {Sj("あ"), 22, 0, 0},        {"\n", 0, 0, 0},
        {Sj("■"), 22, 1, 0},   {Sj("■"), 22, 1, 1},         {Sj("■"), 22, 1, 255},
        {Sj("■"), 22, 1, 255},  // a name of 32 bytes is never looked up
        {Sj("■"), 22, 1, 255},  // no closing brace: the rest of the text is the name
    };
    ASSERT_EQ(page.nCharCount, static_cast<int32_t>(want.size()));
    for (size_t i = 0; i < want.size(); ++i) {
        const MessageChar& cell = page.cells[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(std::string(cell.text), want[i].text);
        EXPECT_EQ(cell.nWidth, want[i].width);
        EXPECT_EQ(cell.nHeight, 22);
        EXPECT_EQ(cell.bPicture, want[i].picture);
        EXPECT_EQ(cell.nPictureIndex, want[i].index);
        EXPECT_EQ(cell.red, 10);
        EXPECT_EQ(cell.blue, 30);
    }
    // A speaker colour takes the settings' name colour; a damaged one the style's.
    system->GetSystemData().GetSettings().nameColors[3][0] = 200;
    system->GetSystemData().GetSettings().nameColors[3][2] = 100;
    for (auto [speaker, red, blue] : {std::tuple{3, 200, 100}, {-1, 10, 30}, {40, 10, 30}, {-7, 10, 30}}) {
        ClearMessagePage(page);
        page.nSpeakerColor = speaker;
        Append("z");
        EXPECT_EQ(page.cells[0].red, red) << speaker;
        EXPECT_EQ(page.cells[0].blue, blue) << speaker;
    }
}

// Glyphs are 7 by 7 and sit at the top of the 9-pixel gap above the line. Two base cells span 22 +
// 1 + 22 = 45, so a single glyph is centred at (45 - 7) / 2 = 19. Four glyphs over one 22-pixel
// cell take 28, so they touch and start at (22 - 28) / 2 = -3.
TEST_F(PageTest, RubyGlyphsStandInTheGapAboveTheirBase) {
    struct Case {
        const char* what;
        const char* base;
        const char* ruby;
        int32_t baseLength;
        std::vector<int> dx;  // glyph x minus the base cell's x
    };
    // In the one-byte case the spacing is worked out for two characters, as four bytes count for
    // two. The step is thus the 31 of the two-glyph case, and the four glyphs run past the base,
    // to 96 + 7 = 103.
    const std::vector<Case> cases = {
        {"three over two", "漢字", "かんじ", 4, {3, 18, 33}},
        {"one over two: centred", "漢字", "か", 4, {19}},
        {"two over two", "漢字", "かん", 4, {3, 34}},
        {"four over one: wider than its base", "字", "かんじか", 2, {-3, 4, 11, 18}},
        {"one-byte ruby characters", "漢字", "abcd", 4, {3, 34, 65, 96}},  // L = 2 from four bytes
        {"empty ruby makes nothing", "漢字", "", 4, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearMessagePage(page);
        // A cell in front, so that the base is cell 1 and glyphs placed from the line's start
        // would show.
        Append(Sj("前"));
        AppendRuby(Sj(c.base), Sj(c.ruby), c.baseLength);
        const MessageChar& base = page.cells[1];
        ASSERT_EQ(page.nRubyGlyphCount, static_cast<int32_t>(c.dx.size()));
        for (size_t k = 0; k < c.dx.size(); ++k) {
            const MessageChar& g = page.rubyGlyphs[k];
            EXPECT_EQ(g.nX - base.nX, c.dx[k]) << k;
            EXPECT_EQ(g.nY, base.nY - kLineGap);
            EXPECT_EQ(g.nWidth, 7);
            EXPECT_EQ(g.nHeight, 7);
            EXPECT_EQ(g.red | g.green | g.blue, 0);
        }
    }
    // On a later line the glyphs follow the line's final position.
    ClearMessagePage(page);
    Append(Sj("あ") + "\n" + Sj("い"));
    // The base begins at cell 3, after two characters and a line feed. The append that follows
    // lays the page out again and must put the glyphs back in the same place.
    AppendRuby(Sj("漢字"), Sj("かんじ"), 4);
    Append(Sj("う"));
    EXPECT_EQ(page.rubyGlyphs[0].nY, page.cells[3].nY - kLineGap);
    EXPECT_EQ(page.rubyGlyphs[0].nX, page.cells[3].nX + 3);
}

TEST_F(PageTest, RubyLimitsHoldOnEveryLayout) {
    // Sixteen entries of five glyphs: only the first 64 glyphs are made.
    for (int i = 0; i < 16; ++i) AppendRuby(Sj("字"), Sj("あいうえお"), 2);
    EXPECT_EQ(page.nRubyGlyphCount, 64);
    // A damaged entry count reads only the sixteen entries there are.
    page.nRubyCount = 1000;
    Append("x");
    EXPECT_EQ(page.nRubyGlyphCount, 64);
    // A negative count reads as no entries, so the next layout leaves no glyphs.
    page.nRubyCount = -5;
    Append("x");
    EXPECT_EQ(page.nRubyGlyphCount, 0);
    // Entries out of cell order stop the walk at the first one not met.
    ClearMessagePage(page);
    Append(Sj("あいう"));
    // The walk goes forward through cells and entries together. Entry 0 is met at cell 2; entry 1
    // belongs to cell 0, already passed, so just the glyph "a" is made.
    page.ruby[0] = RubyEntry{2, {}, 2};
    std::strcpy(page.ruby[0].szRuby, "a");
    page.ruby[1] = RubyEntry{0, {}, 2};
    std::strcpy(page.ruby[1].szRuby, "b");
    page.nRubyCount = 2;
    // Adds no text but runs the layout again, which is what makes the glyphs.
    Append("");
    ASSERT_EQ(page.nRubyGlyphCount, 1);
    EXPECT_STREQ(page.rubyGlyphs[0].text, "a");
}

TEST_F(PageTest, NoNineteenthLine) {
    std::string lines;
    // Two cells a line, a character and its line feed: 18 lines give 36 cells and the page is
    // full.
    for (int i = 0; i < 18; ++i) lines += Sj("あ") + "\n";
    Append(lines);
    ASSERT_EQ(page.nCharCount, 36);
    // Kept as a copy, to show that the dropped text leaves the last cell byte for byte as it was.
    const MessageChar last = page.cells[35];
    const int32_t bottom = page.nBottomExtent;
    // The 19th line and everything after it leave the page.
    AppendRuby(Sj("漢字"), Sj("かんじ"), 4);
    // Returns 0 as no cell of the new text stayed on the page.
    EXPECT_EQ(Append(Sj("いう")), 0);
    EXPECT_EQ(page.nCharCount, 36);
    EXPECT_EQ(page.nRubyGlyphCount, 0);
    EXPECT_EQ(page.nBottomExtent, bottom);
    EXPECT_EQ(std::memcmp(&page.cells[35], &last, sizeof last), 0);
    const MessageChar zero{};
    // The places behind the last cell are zeroed again, with nothing of the dropped text left in
    // them.
    for (int i = 36; i < 40; ++i) EXPECT_EQ(std::memcmp(&page.cells[i], &zero, sizeof zero), 0) << i;
    // One long text that runs past the 18th line keeps the first 18 lines.
    ClearMessagePage(page);
    // 18 lines of 24 make 432 cells; the other 68 characters are dropped.
    Append(std::string(500, 'a'));
    EXPECT_EQ(page.nCharCount, 18 * 24);
    EXPECT_EQ(page.cells[18 * 24].text[0], '\0');
}

// A script that writes on after its page is full: one log line for the
// page, with all it dropped, when the page ends; none while it runs.
TEST_F(PageTest, WhatAFullPageDropsIsLoggedOnceWithItsCount) {
    ReportDroppedPageText();  // what pages of earlier tests left, gone with them
    logs.clear();
    auto line = [](int n) { return "message page: " + std::to_string(n) + " characters beyond the 18th line dropped"; };
    std::string lines;
    for (int i = 0; i < 18; ++i) lines += Sj("あ") + "\n";
    Append(lines);
    // Forty appends of one character each, every fourth a line feed, and then five letters: 45
    // dropped in all, so line feeds count too.
    for (int i = 0; i < 40; ++i) Append(i % 4 == 3 ? "\n" : Sj("い"));
    Append("abcde");
    MessagePage other;
    ClearMessagePage(other);
    // Another page keeps a count of its own: its 68 must not be added to the 45 of the first page.
    system->AppendText(other, 0, style, std::string(500, 'b').c_str(), kScreen);  // 68 beyond, on another page
    EXPECT_TRUE(logs.empty()) << logs[0];
    ClearMessagePage(page);
    EXPECT_EQ(logs, std::vector<std::string>{line(45)});
    // The pages after it start counts of their own; ruby beyond the page's
    // glyphs is told the same way.
    for (int i = 0; i < 16; ++i) AppendRuby(Sj("字"), Sj("あいうえお"), 2);
    ClearMessagePage(page);
    ClearMessagePage(page);
    EXPECT_EQ(logs, (std::vector<std::string>{line(45), "message page: ruby beyond 64 glyphs dropped"}));
    // 450 - 432 = 18 dropped here and 3 by the next append, which makes the 21 logged.
    Append(std::string(450, 'a'));
    Append("xyz");
    ClearMessagePage(page);
    EXPECT_EQ(logs.back(), line(21));
    // A page never cleared tells it at the end, once.
    ReportDroppedPageText();
    // This is the other page's count, still waiting because that page was not cleared after its
    // text.
    EXPECT_EQ(logs.back(), line(68));
    ReportDroppedPageText();
    EXPECT_EQ(logs.size(), 4u);
}

// Gives AppendText start indices out of range and text broken off in the middle, and checks the
// cells kept, the count and the memory behind the cells.
TEST_F(PageTest, BadInputStaysInsideThePage) {
    // Canaries after the cells: the voice names follow them in the record.
    auto fillVoices = [this] { std::memset(page.szVoice, 'v', sizeof page.szVoice); };
    auto voicesIntact = [this] {
        const char* bytes = &page.szVoice[0][0];
        return std::all_of(bytes, bytes + sizeof page.szVoice, [](char b) { return b == 'v'; });
    };
    struct Case {
        const char* what;
        int32_t first;
        std::string text;
        int32_t appended;
        int32_t count;  // after the layout: cells of empty text still count 25 to a line
    };
    // The limit on bytes in numbers: the brace, 509 letters and the closing brace are 511 bytes,
    // so the "b" after them is not read. The count 450 is 18 lines of 25 empty cells, what remains
    // of a page started too far in. A negative start counts from 0.
    const std::vector<Case> cases = {
        {"a page almost full", 570, std::string(20, 'a'), 0, 450},
        {"a count past the limit", 9000, "abc", 0, 450},
        {"a negative first index", -3, "abc", 3, 3},
        {"a name without its brace over 511 bytes", 0, "{" + std::string(700, 'n'), 1, 1},
        {"bytes past 511 are never walked", 0, "{" + std::string(509, 'n') + "}b", 1, 1},
        {"a trailing lead byte", 0, "a\x82", 1, 1},
        {"a lead byte before the terminator inside braces", 0, "{ab\x82", 1, 1},
    };
    system->GetIconList().Add("ab", "ab.bmp");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearMessagePage(page);
        // Filled after the clear and before the append, so a changed byte can come only from the
        // append.
        fillVoices();
        logs.clear();
        EXPECT_EQ(system->AppendText(page, c.first, style, c.text.c_str(), kScreen), c.appended);
        EXPECT_EQ(page.nCharCount, c.count);
        EXPECT_TRUE(voicesIntact());
    }
    // The lead byte inside braces is dropped, not taken into the name.
    EXPECT_EQ(page.cells[0].nPictureIndex, 0);
    // The page that was full logged why its text went missing.
    ClearMessagePage(page);
    logs.clear();
    system->AppendText(page, 581, style, "abc", kScreen);
    EXPECT_EQ(logs.size(), 1u);  // the dropped text
    ClearMessagePage(page);
    EXPECT_EQ(logs.size(), 2u);  // and the dropped lines, when the page ends
    // A null text is taken as nothing to append.
    EXPECT_EQ(system->AppendText(page, 0, style, nullptr, kScreen), 0);
}

// The Page... functions read a count without trusting it: 900 cells read as 581, 99 entries as 16,
// 65 glyphs as 64, negative counts as 0. A speaker outside 0 to 39 reads as -1. A first backlog
// cell past the clamped count, such as 6 with 5 cells, or a negative one reads as 0.
TEST_F(PageTest, DamagedCountsAreReadInRange) {
    struct Case {
        int32_t count, rubies, glyphs, speaker, firstBacklog;
        int32_t wantCount, wantRubies, wantGlyphs, wantSpeaker, wantFirst;
    };
    for (const Case& c : {Case{5, 3, 7, 2, 4, 5, 3, 7, 2, 4}, Case{900, 99, 65, 40, 6, 581, 16, 64, -1, 6},
                          Case{-1, -1, -1, -2, 1, 0, 0, 0, -1, 0}, Case{5, 0, 0, 39, 6, 5, 0, 0, 39, 0},
                          Case{5, 0, 0, 0, -1, 5, 0, 0, 0, 0}}) {
        page.nCharCount = c.count;
        page.nRubyCount = c.rubies;
        page.nRubyGlyphCount = c.glyphs;
        page.nSpeakerColor = c.speaker;
        page.nFirstBacklogCell = c.firstBacklog;
        EXPECT_EQ(PageCellCount(page), c.wantCount);
        EXPECT_EQ(PageRubyCount(page), c.wantRubies);
        EXPECT_EQ(PageRubyGlyphCount(page), c.wantGlyphs);
        EXPECT_EQ(PageSpeakerColor(page), c.wantSpeaker);
        EXPECT_EQ(PageFirstBacklogCell(page), c.wantFirst);
    }
    // Garbage sizes wrap instead of overflowing.
    ClearMessagePage(page);
    // The positions are not compared, as wrapped sums mean nothing; the check is that the layout
    // comes through and keeps a cell.
    style.nFontWidth = INT32_MAX;
    style.nFontHeight = INT32_MAX;
    style.nTextX = INT32_MAX;
    AppendRuby(Sj("漢字"), Sj("かんじ"), INT32_MAX);
    Append(Sj("あいう"));
    EXPECT_GE(page.nCharCount, 1);
}

// Adds a zeroed game state with window 1 current and a history bound to the system, so
// PushPageToHistory has a page, a style and a place to put them.
class Backlog : public PageTest {
protected:
    void SetUp() override {
        // Has to come first: it makes the system and fills the style that the lines below use.
        PageTest::SetUp();
        state = std::make_unique<GameState>();
        std::memset(state.get(), 0, sizeof *state);
        system->SetHistory(&history);
        state->nCurrentWindow = 1;
        state->styles[1] = style;
    }
    std::unique_ptr<GameState> state;
    CHistory history;
};

// The copy is laid out anew in 13 by 13 cells, so cell i stands at 5 + 14 * i instead of 5 + 23 *
// i. Speaker, voices and style come along; ruby does not.
TEST_F(Backlog, PageIsCopiedWhiteAndSmall) {
    MessagePage& src = state->pages[1];
    ClearMessagePage(src);
    src.nSpeakerColor = 7;
    std::strcpy(src.szSpeaker, "name");
    std::strcpy(src.szVoice[2], "v03.ogg");
    system->AppendText(src, 0, style, Sj("一二三四五六七八九十").c_str(), kScreen);
    src.ruby[0] = RubyEntry{0, "r", 2};
    src.nRubyCount = 1;
    ASSERT_EQ(system->PushPageToHistory(*state), 1);
    const HistoryEntry& e = history.GetEntry(0);
    EXPECT_EQ(e.nWindow, 1);
    EXPECT_EQ(e.style.nTextX, 5);
    EXPECT_EQ(e.page.nCharCount, 10);
    EXPECT_EQ(e.page.nSpeakerColor, 7);
    EXPECT_STREQ(e.page.szSpeaker, "name");
    EXPECT_STREQ(e.page.szVoice[2], "v03.ogg");
    EXPECT_EQ(e.page.nRubyCount, 0);
    for (int i = 0; i < 10; ++i) {
        const MessageChar& c = e.page.cells[i];
        EXPECT_EQ(c.nX, 5 + 14 * i);
        EXPECT_EQ(c.nY, 40 + 9);
        EXPECT_EQ(c.nWidth, 13);
        EXPECT_EQ(c.nHeight, 13);
        // The three colours joined by & give 255 only when each of them is 255, which is white.
        EXPECT_EQ(c.red & c.green & c.blue, 255);
    }
    EXPECT_EQ(history.GetHead(), 1);
    EXPECT_EQ(history.GetCount(), 1);
}

// With ten cells, a start of 3 copies seven, beginning at "d". A start of 10, equal to the count,
// is in range and copies none; 11 and -2 are out of range and copy the whole page.
TEST_F(Backlog, CopyStartsAtTheFirstBacklogCellWhenItIsInRange) {
    MessagePage& src = state->pages[1];
    for (auto [first, want] : {std::pair{3, 7}, {0, 10}, {10, 0}, {11, 10}, {-2, 10}}) {
        ClearMessagePage(src);
        system->AppendText(src, 0, style, "abcdefghij", kScreen);
        src.nFirstBacklogCell = first;
        system->PushPageToHistory(*state);
        // The head is the slot to be written next, so the newest entry lies one before it. Adding
        // the ring's size first keeps the index from going negative at head 0; GetEntry wraps it.
        const HistoryEntry& e = history.GetEntry(history.GetHead() + kHistoryEntries - 1);
        EXPECT_EQ(e.page.nCharCount, want) << first;
        if (want == 7) {
            EXPECT_STREQ(e.page.cells[0].text, "d");
        }
    }
}

// The head goes round 100 slots, so 150 pushes leave it at 50, while the count stops at 99.
TEST_F(Backlog, RingKeepsNinetyNine) {
    for (int i = 0; i < 150; ++i) system->PushPageToHistory(*state);
    EXPECT_EQ(history.GetCount(), 99);
    EXPECT_EQ(history.GetHead(), 50);
    // A window number from a damaged state keeps nothing.
    state->nCurrentWindow = 3;
    EXPECT_EQ(system->PushPageToHistory(*state), 0);
    EXPECT_EQ(history.GetHead(), 50);
    // With no backlog bound the push is simply not kept.
    state->nCurrentWindow = 0;
    system->SetHistory(nullptr);
    EXPECT_EQ(system->PushPageToHistory(*state), 1);
}

}  // namespace
