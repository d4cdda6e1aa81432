// The game application stood up for the screens' tests (see GameStage), and
// a parts picture whose pixels tell where they stand.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <utility>
#include <string>
#include <vector>

#include "game/game_app.h"
#include "game/game_system.h"
#include "host/audio/audio.h"
#include "host/system/system.h"
#include "host/timer/clock.h"
#include "host/window/fake_window_backend.h"
#include "host/window/message_box.h"
#include "platform/app/mouse.h"
#include "platform/app/tov_app.h"
#include "platform/app/tov_window.h"
#include "platform/draw/direct_draw_manager.h"
#include "platform/draw/display_task.h"
#include "platform/files/archive.h"
#include "resources/main_menu.h"
#include "resources/resources.h"
#include "screens/extra_data.h"
#include "sound/sound_channel.h"
#include "support/cp932.h"
#include "support/archive_writer.h"
#include "support/bmp_writer.h"
#include "support/colour.h"
#include "support/draw_fixture.h"
#include "support/game_stage.h"
#include "support/pictures.h"
#include "support/sound_writer.h"
#include "support/tasks.h"
#include "support/temp_dir.h"
#include "text/text_renderer.h"

namespace testsupport {

// A parts picture whose every pixel names its own place: red and green the
// low bytes of x and y, blue 128 plus their high bits (never the key green).
// A look drawn from the wrong source row or column then reads back as that
// place. With alpha >= 0 an alpha block of that value.
inline std::vector<uint8_t> Coordinates(int w, int h, int alpha = -1) {
    BmpPicture p;
    p.width = w;
    p.height = h;
    p.bgr.resize(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* px = p.Pixel(x, y);
            px[0] = static_cast<uint8_t>(128 + (x >> 8) + 8 * (y >> 8));
            px[1] = static_cast<uint8_t>(y & 0xFF);
            px[2] = static_cast<uint8_t>(x & 0xFF);
        }
    if (alpha >= 0) p.alpha.assign(static_cast<size_t>(w) * h, static_cast<uint8_t>(alpha));
    return WriteBmp24(p);
}
struct Place {
    int x, y;
    bool operator==(const Place&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Place& p) { return os << "(" << p.x << ", " << p.y << ")"; }
// The place a pixel of Coordinates came from; (-1, -1) for any other colour.
inline Place PlaceOf(const Rgb& c) {
    if (c.b < 128) return {-1, -1};
    return {c.r + 256 * ((c.b - 128) & 7), c.g + 256 * ((c.b - 128) >> 3)};
}

// The game stood up with its archives open, the tables, variables and
// settings loaded, the glyph renderer ready and frames presented, for a test
// body to drive frame by frame.
class ScreenAppTest : public ::testing::Test, public GameStage {
protected:
    // Runs body with the application standing (GDI mode unless gdiMode is 0,
    // whose movies play through DirectShow).
    void RunWith(std::function<void()> body) {
        scripts.Add("name.csv", "r,g,b,name\r\n");
        StandUp(gdiMode ? kPixelFormatGdi : kPixelFormat8888, gdiMode != 0);
        if (!HasFatalFailure()) OpenArchives(pictures, scripts, bgm, se, voices);
        if (!HasFatalFailure()) LoadGameData();
        if (HasFatalFailure()) return;
        ShowFrames();
        boxes.clear();
        body();
        TakeDown();
    }
    // An install whose game folder is `game` (its other archives named but
    // never opened), read by the game through TORVELUN_INSTALL_INFO until the
    // test ends.
    void UseInstall(const std::string& game) {
        std::ofstream ini(temp.File("install.ini"), std::ios::binary);
        ini << "INSTALL_PATH=" << game << "/\n";
        for (const char* key : {"PICT_ARC", "SCRIPT_ARC", "BGM_ARC", "VOICE_ARC", "SE_ARC"})
            ini << key << "=" << temp.File("x.arc") << "\n";
        ini << "INSTALL_TYPE=0\nMEDIA_TYPE=TEST\n";
        ini.close();
        setenv("TORVELUN_INSTALL_INFO", temp.File("install.ini").c_str(), 1);
        installSet = true;
    }
    void TearDown() override {
        if (installSet) unsetenv("TORVELUN_INSTALL_INFO");
    }

    ArchiveWriter pictures, scripts, bgm, se, voices;
    int gdiMode = 1;
    bool installSet = false;
};

}  // namespace testsupport
