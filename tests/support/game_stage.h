// The game stood up once for a test: the game application opened on the fake
// window as the process's application, drawing in the chosen pixel format,
// its picture, script and sound archives written from ArchiveWriters into a
// temporary folder and opened, a fake clock, frames run by hand and input
// dispatched through the window's target list. Message boxes and log lines
// are caught (BoxesAndLogs). A fixture derives from it and calls StandUp in
// its SetUp; the application goes with the stage (or with TakeDown).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/game_app.h"
#include "host/audio/audio.h"
#include "host/timer/clock.h"
#include "host/window/win_types.h"
#include "platform/draw/direct_draw_surface.h"
#include "platform/files/archive.h"
#include "support/archive_writer.h"
#include "support/bmp_writer.h"
#include "support/colour.h"
#include "support/recorders.h"
#include "support/temp_dir.h"

class CGameSystem;

namespace host {
class FakeWindowBackend;
struct MenuItem;
}  // namespace host

namespace testsupport {

// Pictures by entry name, as 24-bit BMP files or as pictures to write so.
using PictureFiles = std::vector<std::pair<std::string, std::vector<uint8_t>>>;
using Pictures = std::vector<std::pair<std::string, BmpPicture>>;

class GameStage : public BoxesAndLogs {
public:
    // The keys the stage's archives are scrambled with.
    static constexpr const char* kPictureKey = "PICTKEY";
    static constexpr const char* kScriptKey = "SCRIPTKEY";
    static constexpr const char* kSoundKey = "SOUNDKEY";

    GameStage();
    ~GameStage();

    // Opens the application on an 800 x 600 window, in GDI mode or on the
    // display layer's DirectDraw (whose back buffer takes the display's
    // layout, 8888); the manager then makes new surfaces in the format, which
    // under DirectDraw a test may change to any of the five.
    void StandUp(PixelFormat format, bool gdiMode);
    // Empties the application's task list without reading its entries: a
    // test's own task may be gone while still listed (an effect finished on
    // the test's stack and not yet unlinked by a frame, a scene of the
    // test's), and nothing that goes after may walk into it. Linked tasks
    // belong to their makers, so nothing is freed.
    void ForgetTasks();
    // Forgets every task and lets the application go; the display's format
    // goes back to GDI mode. The destructor does it when a test did not.
    void TakeDown();

    // Writes the archive to the path with the key and opens it into the
    // archive.
    static void OpenArchive(ArchiveWriter& writer, const char* key, const std::string& path, CArchive& into);
    // The game's five archives written and opened as the application's, each
    // channel bound as the game binds it (0-1 music, 2-4 effects falling back
    // to voices, the rest voices), and the display's picture archive set.
    void OpenArchives(ArchiveWriter& pictures, ArchiveWriter& scripts, ArchiveWriter& bgm, ArchiveWriter& se,
                      ArchiveWriter& voices);
    // An archive of just these pictures: the application's picture archive
    // unless another is named.
    void OpenPictures(const PictureFiles& files, CArchive* into = nullptr);
    void OpenPictures(const Pictures& pictures, CArchive* into = nullptr);
    // As the game does once its archives are open: the state buffers made,
    // the default settings, the variables of num.csv, the extras' table when
    // the scripts hold one, the main menu, the glyph renderer.
    void LoadGameData();
    // Lists the display task as the game lists it, so frames present.
    void ShowFrames();

    // One frame of the application's loop (both phases, then the frame's
    // end), then the clock moves on.
    void Frame(uint32_t ms = 33);
    void Frames(int n, uint32_t ms = 33);
    // A mouse message at (x, y) through the window's target list.
    LRESULT Send(UINT message, int x, int y);
    void MoveTo(int x, int y);
    LRESULT Click(int x, int y);
    // Binds every channel of the system to an archive, written to the path,
    // of two-second sounds under the names the game's tests play.
    void BindChannelsToTestSounds(CGameSystem& system, CArchive& sounds, const std::string& path);
    // Two seconds of tone under each name: long enough to be playing still at
    // the end of a test, since the null output mixes only when asked.
    static void AddSounds(ArchiveWriter& archive, std::initializer_list<const char*> names);

    CDirectDrawSurface* Back();
    // The back buffer's colour at (x, y).
    Rgb At(int x, int y);
    int32_t Variable(const char* name);
    host::MenuItem* MenuItem(UINT id);

    // Before the application, whose sound manager opens it.
    host::NullAudio audio;
    TempDir temp;
    host::FakeClock clock{1000};
    // The window layer's fake: where the layer warped the pointer, and more.
    host::FakeWindowBackend* fake = nullptr;
    // The application while it stands, else null.
    CGameApp* app = nullptr;

private:
    std::unique_ptr<CGameApp> m_game;
    int m_nPictureFiles = 0;
};

}  // namespace testsupport
