// The scene's side of the window commands: where "WinPos" puts a window and
// its text, and the drawing order "WinSetPry" gives the three windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "game/scene_fixture.h"

namespace {

class SceneWindowCommands : public ::testing::Test, public testsupport::SceneFixture {
protected:
    void SetUp() override { SetUpScene(kPixelFormat8888); }
    void TearDown() override { TearDownScene(); }
};

TEST_F(SceneWindowCommands, WinPosMovesTheFrameAndItsTextTogether) {
    struct Case {
        const char* line;
        int32_t x, y, given;
    } cases[] = {{"<WinPos Def,300>", 0, 300, 0}, {"<WinPos 10,20>", 10, 20, 1}, {"<WinPos 10,Def>", 10, 429, 0},
                 {"<WinPos Def,Def>", 0, 429, 0}};
    for (const Case& c : cases) {
        RunLine(c.line);
        EXPECT_EQ(state->windowLayers[0].nX, c.x) << c.line;
        EXPECT_EQ(state->windowLayers[0].nY, c.y) << c.line;
        EXPECT_EQ(state->windowLayers[3].nX, c.x + 114) << c.line;
        EXPECT_EQ(state->windowLayers[3].nY, c.y + 53) << c.line;
        EXPECT_EQ(state->nWindowPosGiven, c.given) << c.line;
    }
}

TEST_F(SceneWindowCommands, WinSetPryDrawsTheLargerValueFirstAndEachTextOverItsFrame) {
    RunLine("<WinSetPry 0,1,2>");
    auto at = [&](int layer) {
        return std::find(std::begin(state->nWindowOrder), std::end(state->nWindowOrder), layer) -
               std::begin(state->nWindowOrder);
    };
    EXPECT_LT(at(2), at(5));  // window 2's frame, then its text
    EXPECT_LT(at(5), at(1));  // then window 1
    EXPECT_LT(at(1), at(4));
    EXPECT_LT(at(4), at(0));  // window 0 last
    EXPECT_LT(at(0), at(3));
}

}  // namespace
