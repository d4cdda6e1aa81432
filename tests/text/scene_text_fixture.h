// The scene's text drawing on hand-made rasters: the game stood up (see
// GameStage), its glyph renderer on a fake glyph source, its game system for
// the text settings and the icon list and its picture archive built from
// test pictures (OpenPictures), which the drawers read.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/game_system.h"
#include "platform/files/archive.h"
#include "renderer_fixture.h"
#include "support/bmp_writer.h"
#include "support/game_stage.h"
#include "support/pictures.h"
#include "text/text_drawing.h"

namespace rendertest {

using testsupport::SolidPicture;

class SceneTextTest : public RendererTest, public testsupport::GameStage {
protected:
    void SetUp() override {
        StandUp(kPixelFormat8888, false);
        ASSERT_FALSE(HasFatalFailure());
        system = app->GetGameSystem();
        pictures = app->GetPictureArchive();
        glyphs.points = {{0, 0}};
    }
    void TearDown() override {
        renderer = nullptr;
        TakeDown();
        RendererTest::TearDown();
    }
    // The format, and the application's renderer on the fake glyphs: made
    // at the first call, in that call's format.
    void Use(PixelFormat format) {
        UseFormat(format);
        if (renderer) return;
        renderer = app->GetTextRenderer();
        renderer->Init();
        renderer->SetGlyphSource(&glyphs);
    }
    void OpenPictures(const testsupport::Pictures& entries) { GameStage::OpenPictures(entries); }
    SystemSettings& Settings() { return system->GetSystemData().GetSettings(); }

    // The application's game system and picture archive, which the drawers
    // read.
    CGameSystem* system = nullptr;
    CArchive* pictures = nullptr;
};

}  // namespace rendertest
