#include "text/select.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "game/data/game_state.h"
#include "scene_text_fixture.h"

namespace rendertest {
namespace {

// The base picture: the window, then five pressed and five hovered rows,
// each band in a colour of its own and fully opaque.
testsupport::BmpPicture BasePicture() {
    testsupport::BmpPicture p = SolidPicture(800, 534, {10, 20, 30}, 255);
    for (int y = 224; y < 534; ++y) {
        const int band = (y - 224) / 31;  // 0..4 pressed, 5..9 hovered
        for (int x = 0; x < 800; ++x) {
            uint8_t* px = p.Pixel(x, y);
            px[0] = static_cast<uint8_t>(band);
            px[1] = 200;
            px[2] = 100;
        }
    }
    return p;
}

class SelectTest : public SceneTextTest {
protected:
    void SetUp() override {
        SceneTextTest::SetUp();
        state = std::make_unique<GameState>();
        std::memset(state.get(), 0, sizeof *state);
    }
    // Rows packed from the given choice-table entries.
    void Offer(const std::vector<int>& choices) {
        select.LoadBase();
        for (size_t k = 0; k < choices.size(); ++k)
            select.AddChoice(static_cast<int>(k), 800, 600, 452, 0, 2, "choice", choices[k]);
    }

    CSelect select;
    std::unique_ptr<GameState> state;
};

TEST_F(SelectTest, RowsStandByHowManyThereAre) {
    const std::vector<std::vector<int>> tops = {
        {236}, {252, 285}, {236, 269, 302}, {219, 252, 285, 318}, {203, 236, 269, 302, 335}};
    EXPECT_EQ(select.GetRowY(0), -1);
    for (size_t n = 1; n <= 5; ++n) {
        Offer(std::vector<int>(n, 0));
        for (int row = 0; row < 5; ++row) {
            const int want = row < static_cast<int>(n) ? tops[n - 1][row] : -1;
            EXPECT_EQ(select.GetRowY(row), want) << n << " rows, row " << row;
        }
        EXPECT_EQ(select.GetRowY(5), -1);
        EXPECT_EQ(select.GetRowY(-1), -1);
    }
    RECT r;
    ASSERT_EQ(select.GetRowRect(4, &r), 1);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 335);
    EXPECT_EQ(r.right, 800);
    EXPECT_EQ(r.bottom, 366);
    EXPECT_EQ(select.AddChoice(5, 0, 0, 0, 0, 1, "x", 0), 0);
    EXPECT_EQ(select.AddChoice(-1, 0, 0, 0, 0, 1, "x", 0), 0);
    // A new offer clears the rows but keeps their texts.
    select.AddChoice(1, 0, 0, 0, 0, 1, std::string(300, 't'), 1);
    select.LoadBase();
    EXPECT_EQ(select.GetRowCount(), 0);
    EXPECT_EQ(select.GetRowChoice(1), -1);
    EXPECT_EQ(std::string(select.GetRowText(1)), std::string(259, 't'));
}

TEST_F(SelectTest, HitTestGoesThroughEachRowsChoice) {
    // Choices 0, 2 and 4 are shown as rows 0, 1 and 2; choice 2 has no target.
    state->choices[2].nDisabled = 1;
    Offer({0, 2, 4});
    struct Case {
        int x, y;
        int row;
    };
    for (const Case& c : {Case{400, 240, 0}, {0, 236, 0}, {800, 267, 0}, {400, 268, -1}, {801, 240, -1},
                          {400, 269, -1}, {400, 302, 2}, {400, 333, 2}, {400, 334, -1}, {400, 100, -1}}) {
        RECT r{};
        EXPECT_EQ(select.HitTest(c.x, c.y, &r, *state), c.row) << c.x << "," << c.y;
        if (c.row >= 0) {
            EXPECT_EQ(r.top, select.GetRowY(c.row));
        }
    }
    EXPECT_EQ(select.GetRowChoice(2), 4);
    EXPECT_EQ(select.GetRowChoice(3), -1);
    // Rows after one that is not in use are never found.
    select.LoadBase();
    select.AddChoice(0, 0, 0, 0, 0, 1, "a", 0);
    select.AddChoice(2, 0, 0, 0, 0, 1, "c", 4);
    EXPECT_EQ(select.HitTest(400, 252, nullptr, *state), 0);   // two rows in use: 252, 285
    EXPECT_EQ(select.HitTest(400, 290, nullptr, *state), -1);  // row 1 is not
    // A row index that names no choice is never picked.
    Offer({7});
    EXPECT_EQ(select.HitTest(400, 240, nullptr, *state), -1);
}

TEST_F(SelectTest, DrawsTheWindowTheHoveredRowAndCentredTexts) {
    OpenPictures({{"SELECT_BASE.BMP", BasePicture()}});
    Use(kPixelFormat8888);
    select.SetPictureArchive(pictures);
    select.LoadBase();
    const std::string twenty(20, 'a');
    for (int k = 0; k < 3; ++k) select.AddChoice(k, 800, 600, 452, 0, 2, k == 1 ? twenty : "ab", k);
    struct Case {
        int hovered, pressed;
        int band;  // at the hovered row's left; -1 for the window's colour
    };
    for (const Case& c : {Case{1, 0, 6}, {1, 1, 1}, {0, 0, 5}, {2, 1, 2}, {3, 0, -1}, {4, 1, -1}, {-1, 0, -1}}) {
        SCOPED_TRACE(testing::Message() << c.hovered << " " << c.pressed);
        auto back = Surface(800, 600);
        FillRaw(*back, 0x445566);
        EXPECT_EQ(select.Draw(back.get(), c.hovered, c.pressed), 1);
        EXPECT_EQ(Raw(*back, 5, 171), 0x445566u);
        EXPECT_EQ(Raw(*back, 5, 172), 0x0A141Eu);
        EXPECT_EQ(Raw(*back, 5, 395), 0x0A141Eu);
        EXPECT_EQ(Raw(*back, 5, 396), 0x445566u);
        const int row = c.hovered >= 0 && c.hovered < 3 ? c.hovered : 0;
        const int y = select.GetRowY(row) + 20;
        EXPECT_EQ(Raw(*back, 5, y), c.band < 0 ? 0x0A141Eu : (0x64C800u | static_cast<uint32_t>(c.band)));
        // Texts: 20 bytes start at x 290, 2 bytes at 389; 4 below the row's top.
        EXPECT_EQ(Raw(*back, 290, 269 + 4), 0xFFFFFFu);
        EXPECT_EQ(Raw(*back, 301, 269 + 4), 0xFFFFFFu);
        EXPECT_EQ(Raw(*back, 389, 236 + 4), 0xFFFFFFu);
        EXPECT_EQ(Raw(*back, 389, 302 + 4), 0xFFFFFFu);
    }
    EXPECT_EQ(select.Draw(nullptr, 0, 0), 0);
}

// The texts are drawn straight onto the back buffer and the renderer marks
// nothing: without the window picture (whose copy would mark the window) the
// texts alone must still be marked for the display.
TEST_F(SelectTest, TheTextsAreMarkedForTheDisplayEvenWithoutTheWindowPicture) {
    OpenPictures({});
    Use(kPixelFormat8888);
    select.SetPictureArchive(pictures);
    select.LoadBase();
    select.AddChoice(0, 800, 600, 452, 0, 2, "ab", 0);
    auto back = Surface(800, 600);
    FillRaw(*back, 0x445566);
    back->ClearDirtyRect();
    EXPECT_EQ(select.Draw(back.get(), -1, 0), 1);
    const int y = select.GetRowY(0) + 4;
    ASSERT_EQ(Raw(*back, 389, y), 0xFFFFFFu);
    RECT dirty;
    back->GetDirtyRect(&dirty);
    EXPECT_TRUE(dirty.left <= 389 && dirty.top <= y && dirty.right > 389 + 21 && dirty.bottom >= y + 22)
        << dirty.left << ", " << dirty.top << ", " << dirty.right << ", " << dirty.bottom;
}

TEST_F(SelectTest, ATextWiderThanTheWindowIsCutAtAWholeCharacterAndCentred) {
    OpenPictures({{"SELECT_BASE.BMP", BasePicture()}});
    Use(kPixelFormat8888);
    select.SetPictureArchive(pictures);
    select.LoadBase();
    std::string twoByte = "x";
    while (twoByte.size() < 149) twoByte += "\x82\xA0";  // 149 bytes
    struct Row {
        std::string text;
        int x;      // where the first character stands
        int drawn;  // characters drawn
        int step;   // pixels between the last two
    } rows[] = {
        // Each character is drawn in a cell of 22 pixels that must end
        // inside the window once the text is centred at 11 pixels a byte;
        // a two-byte character that would not is left out whole.
        {std::string(149, 'a'), 15, 70, 11},
        {twoByte, 10, 36, 22},
        {std::string(71, 'b'), 15, 70, 11},
        {std::string(20, 'c'), 290, 20, 11},
    };
    for (int k = 0; k < 4; ++k) select.AddChoice(k, 0, 0, 0, 0, 1, rows[k].text, k);
    auto back = Surface(800, 600);
    FillRaw(*back, 0x445566);
    ASSERT_EQ(select.Draw(back.get(), -1, 0), 1);
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        const int y = select.GetRowY(k) + 4;
        std::vector<int> white;
        for (int x = 0; x < 800; ++x)
            if (Raw(*back, x, y) == 0xFFFFFFu) white.push_back(x);
        ASSERT_EQ(static_cast<int>(white.size()), rows[k].drawn);
        EXPECT_EQ(white.front(), rows[k].x);
        EXPECT_EQ(white.back() - white[white.size() - 2], rows[k].step);
        EXPECT_LT(white.back() + 22, 800) << "the last character's cell ends inside the window";
    }
}

TEST_F(SelectTest, MaskColoursCompareAtTheSurfacesPrecision) {
    // A mask of four colours in columns of 10 pixels.
    testsupport::BmpPicture mask = SolidPicture(40, 10, {0, 0, 0});
    const uint8_t colours[4][3] = {{13, 130, 250}, {255, 255, 255}, {0, 0, 0}, {90, 91, 92}};
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 40; ++x) {
            uint8_t* px = mask.Pixel(x, y);
            px[0] = colours[x / 10][2];
            px[1] = colours[x / 10][1];
            px[2] = colours[x / 10][0];
        }
    OpenPictures({{"mask.bmp", mask}});
    struct Case {
        PixelFormat format;
        int x, y;
        int id;
    };
    // Entry 2 holds (14, 131, 251): the same as (13, 130, 250) at 5 or 6 bits.
    const std::vector<Case> cases = {
        {kPixelFormat555, 5, 5, 2},  {kPixelFormat565, 5, 5, 2},   {kPixelFormat888, 5, 5, 3},
        {kPixelFormat8888, 5, 5, 3}, {kPixelFormatGdi, 5, 5, 3},   {kPixelFormat8888, 15, 5, 0},
        {kPixelFormat555, 15, 5, 0}, {kPixelFormat8888, 25, 5, -1}, {kPixelFormat8888, 35, 5, 5},
        // Outside the picture: never read as a colour (entry 0 is white).
        {kPixelFormat8888, 40, 5, -1}, {kPixelFormatGdi, -1, 5, -1}, {kPixelFormat565, 5, 10, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << FormatName(c.format) << " " << c.x << "," << c.y);
        Use(c.format);
        select.SetPictureArchive(pictures);
        select.ClearMaskColors();
        EXPECT_EQ(select.MaskHitTest(c.x, c.y), -1);  // no mask yet
        ASSERT_EQ(select.LoadMask("mask.bmp"), 1);
        select.SetMaskColor(0, 255, 255, 255);
        select.SetMaskColor(2, 14, 131, 251);
        select.SetMaskColor(3, 13, 130, 250);
        select.SetMaskColor(5, 90, 91, 92);
        select.SetMaskColor(6, 90, 91, 92);  // a colour given twice: the first wins
        EXPECT_EQ(select.MaskHitTest(c.x, c.y), c.id);
        select.GetMask()->Free();
    }
    EXPECT_EQ(select.SetMaskColor(16, 1, 2, 3), 0);
    EXPECT_EQ(select.SetMaskColor(-1, 1, 2, 3), 0);
    EXPECT_EQ(select.LoadMask("none.bmp"), 0);
    EXPECT_EQ(select.MaskHitTest(0, 0), -1);
}

}  // namespace
}  // namespace rendertest
