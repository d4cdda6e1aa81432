#!/usr/bin/env python3
"""End to end: the whole demo played through its real window under Xvfb, on
the real SDL backend with the disk audio driver, with real pointer and key
input, once on each of its two roads. Enter skips the logo and starts a new
game; then the pointer stays on one point and clicks: the demo puts the first
offer of every choice, mask choice, place selection and training window under
that point, so the clicks page through the story, pick, and skip the
transitions, up to Akari's ending and the return to the title, which then
offers its gallery but not yet the extras list. A second game clicks on the
point where the last offer of a choice of two or three rows lies: it leaves
the lighthouse early and comes to Nanami's ending. The title then has its
gallery and extras list; the gallery shows both endings' pictures and replays
unlocked, the extras list plays its music, and system.dat holds the flags and
the seen pictures.

    playthrough_test.py GAME ARC_TOOL DEMO_DIR OUT_DIR

DEMO_DIR is the demo as scripts/build-demo.sh built it; it is copied, so that
its own sys/ stays untouched.
"""
import os
import shutil
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xwin  # noqa: E402

BAR = 20  # the menu bar's rows above the client
PICK = (520, 262)  # where the demo puts the first offer of each selection
LAST = (520, 310)  # in the last row of a choice of two rows, and of three
BAND = (100, 280)  # the title's new-game band
GALLERY_BAND = (100, 430)  # present once the story was cleared
EXTRAS_BAND = (100, 530)  # present once every event picture was seen
SEEN_OFFSET, VARIABLES_OFFSET = 10788, 18980  # in system.dat


def fail(msg):
    print("FAIL:", msg)
    sys.exit(1)


def near(a, b, tolerance=12):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


def main():
    game, tool, demo, out = sys.argv[1], sys.argv[2], os.path.abspath(sys.argv[3]), os.path.abspath(sys.argv[4])
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    install = os.path.join(out, "install")
    shutil.copytree(demo, install, ignore=shutil.ignore_patterns("sys", "save", "install.ini", "stage"))
    info = os.path.join(out, "install.ini")
    with open(info, "w") as f:
        f.write("INSTALL_PATH=%s/\n" % install)
        for k, arc in (("SCRIPT_ARC", "Script"), ("PICT_ARC", "Pict"), ("BGM_ARC", "Bgm"), ("SE_ARC", "Se"),
                       ("VOICE_ARC", "Voice")):
            f.write("%s=%s/%s.arc\n" % (k, install, arc))
        f.write("INSTALL_TYPE=0\nMEDIA_TYPE=DEMO\n")
    variables = []
    with open(os.path.join(demo, "stage", "script", "num.csv"), "rb") as f:
        for line in f.read().decode("cp932").splitlines()[1:]:
            if line:
                variables.append(line.split(",")[0])
    audio = os.path.join(out, "audio.raw")
    x = xwin.Xvfb()
    proc = None
    try:
        env = dict(os.environ, DISPLAY=x.name, TORVELUN_INSTALL_INFO=info, XDG_RUNTIME_DIR=out,
                   SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=audio, LANG="C.UTF-8")
        for k in ("SDL_VIDEODRIVER", "LC_ALL", "LC_CTYPE"):
            env.pop(k, None)
        proc = subprocess.Popen([game], env=env, stderr=open(os.path.join(out, "game.log"), "wb"), cwd=out)
        d = x.display
        w = xwin.wait_window(d, u"『ぬるめら』")
        if w is None:
            fail("the window did not appear")
        sx, sy, _, _ = xwin.geometry(d, w)

        def shot(name=None):
            data, width, _ = xwin.screenshot(d, w, os.path.join(out, (name or "last") + ".png"))
            return lambda px, py: xwin.pixel(data, width, px, py + BAR)

        def click(px, py):
            xwin.click(d, sx + px, sy + BAR + py)

        def wait_for(what, test, seconds):
            end = time.time() + seconds
            while time.time() < end:
                at = shot()
                if test(at):
                    return at
                time.sleep(0.3)
            shot(what)
            fail("%s did not come within %d s" % (what, seconds))

        def still(name, seconds=10):
            """Waits for two pictures 0.3 s apart to be the same: the fade
            that was running is over. A screen takes no clicks while it fades,
            and a loaded machine shows a fade's last frames later."""
            end = time.time() + seconds
            last = None
            while time.time() < end:
                data, _, _ = xwin.screenshot(d, w, os.path.join(out, name + ".png"))
                if data == last:
                    return
                last = data
                time.sleep(0.3)
            fail("%s did not come to rest within %d s" % (name, seconds))

        def settle(name, test, seconds=10):
            """The first picture that passes the test, or the last one when
            the time is up, kept under the name: the game shows what it was
            told when it comes to it, later on a loaded machine."""
            end = time.time() + seconds
            while True:
                at = shot(name)
                if test(at) or time.time() > end:
                    return at
                time.sleep(0.3)

        # The title after the logo: its band is what the story's end comes
        # back to.
        time.sleep(1.0)
        xwin.press(d, w, "Return")
        wait_for("the title", lambda at: at(*BAND) == (0x2a, 0x38, 0x70), 20)
        at = shot("title")
        if at(*GALLERY_BAND) == (0x2a, 0x38, 0x70) or at(*EXTRAS_BAND) == (0x2a, 0x38, 0x70):
            fail("a new install's title already offers the gallery or the extras list")
        xwin.press(d, w, "Return")
        time.sleep(0.3)
        xwin.press(d, w, "Return")
        wait_for("the story", lambda at: at(*BAND) != (0x2a, 0x38, 0x70), 15)

        def play(road, point, until):
            """One click on the point about every tenth of a second, the
            pointer moving by one pixel in between so that the training
            window sees it arrive, until the title shows the band."""
            start = time.time()
            n = 0
            while True:
                n += 1
                px = point[0] + n % 2
                xwin.move(d, sx + px, sy + BAR + point[1])
                time.sleep(0.04)
                click(px, point[1])
                time.sleep(0.06)
                if n % 10 == 0:
                    at = shot("%s-%03d" % (road, n))  # for a person to look through
                    if at(*BAND) == (0x2a, 0x38, 0x70) and at(*until) == (0x2a, 0x38, 0x70):
                        break
                    if time.time() - start > 120:
                        shot("stuck")
                        fail("the %s did not come back to the title within 120 s (%d clicks)" % (road, n))
            print("the %s took %.1f s and %d clicks" % (road, time.time() - start, n))

        # The lighthouse road to Akari's ending opens the gallery only.
        play("lighthouse road", PICK, GALLERY_BAND)
        at = settle("title-after-akari", lambda at: at(*GALLERY_BAND) == (0x2a, 0x38, 0x70))
        if at(*GALLERY_BAND) != (0x2a, 0x38, 0x70):
            fail("the title after Akari's ending offers no gallery: %r" % (at(*GALLERY_BAND),))
        if at(*EXTRAS_BAND) == (0x2a, 0x38, 0x70):
            fail("the title after one ending already offers the extras list")

        # The shrine road to Nanami's ending: a new game from the title's band.
        still("title-after-akari-up")
        time.sleep(1.0)
        click(*BAND)
        wait_for("the second game", lambda at: at(*BAND) != (0x2a, 0x38, 0x70), 15)
        play("shrine road", LAST, EXTRAS_BAND)
        at = settle("title-after-both",
                    lambda at: all(at(*band) == (0x2a, 0x38, 0x70) for band in (GALLERY_BAND, EXTRAS_BAND)))
        for name, band in (("gallery", GALLERY_BAND), ("extras list", EXTRAS_BAND)):
            if at(*band) != (0x2a, 0x38, 0x70):
                fail("the title after both endings offers no %s: %r" % (name, at(*band)))

        # The gallery: each heroine's tab opens on her ending's picture group,
        # its thumbnail the dusk sky (a locked cell shows the grey lock, an
        # empty one the dark page).
        warm = lambda p: p[0] > 120 and p[0] - p[2] > 40
        click(*GALLERY_BAND)
        wait_for("the gallery", lambda at: near(at(300, 560), (0x2a, 0x38, 0x70)), 10)
        at = settle("gallery", lambda at: warm(at(80, 107)))
        if not warm(at(80, 107)):
            fail("Akari's ending's picture group is not unlocked: %r" % (at(80, 107),))
        if not near(at(210, 107), (0x16, 0x22, 0x48), 40):
            fail("the cell after Akari's ending is not empty: %r" % (at(210, 107),))
        still("gallery-up")  # the gallery takes clicks once its fade is over
        click(110, 540)
        at = settle("gallery-nanami", lambda at: warm(at(80, 107)) and at(660, 300)[0] > 200)
        if not warm(at(80, 107)):
            fail("Nanami's ending's picture group is not unlocked: %r" % (at(80, 107),))
        if at(660, 300)[0] <= 200:
            fail("Nanami's tab does not show her: %r" % (at(660, 300),))
        # Her replay (the night on the shrine's steps), then Akari's tab with
        # the opening's, the training day's and the ending's.
        night = lambda p: p[2] > 30 and p[2] - p[0] > 20
        still("gallery-nanami-up")
        click(630, 570)
        at = settle("gallery-replays-nanami", lambda at: night(at(80, 80)))
        if not night(at(80, 80)):
            fail("Nanami's ending's replay is not unlocked: %r" % (at(80, 80),))
        still("gallery-replays-nanami-up")
        click(44, 540)
        # (the lighthouse's beam over the night sea, in the third cell)
        replay = lambda at: at(312, 97)[2] > 80 and at(312, 97)[2] - at(312, 97)[0] > 40
        ending = settle("gallery-replays", replay)(312, 97)
        if not (ending[2] > 80 and ending[2] - ending[0] > 40):
            fail("Akari's ending's replay is not unlocked: %r" % (ending,))
        # Back to the title, and into the extras list: its second row is the
        # ending's music, which plays when clicked.
        still("gallery-replays-up")
        click(740, 570)
        wait_for("the title again", lambda at: at(*BAND) == (0x2a, 0x38, 0x70), 10)
        time.sleep(1.0)
        click(*EXTRAS_BAND)
        wait_for("the extras list", lambda at: near(at(22, 552), (0x2a, 0x38, 0x70)), 10)
        time.sleep(1.5)
        size = os.path.getsize(audio)
        click(200, 232 + 28 + 14)
        at = settle("extras-playing", lambda at: near(at(300, 232 + 28 + 3), (0xf4, 0xa2, 0x61), 40))
        time.sleep(1.0)  # a second of its music
        if not near(at(300, 232 + 28 + 3), (0xf4, 0xa2, 0x61), 40):
            fail("the extras list's second row does not show it playing: %r" % (at(300, 232 + 28 + 3),))
        with open(audio, "rb") as f:
            f.seek(size)
            played = f.read()
        samples = struct.unpack("<%dh" % (len(played) // 2), played[:len(played) // 2 * 2])
        if not samples or max(abs(s) for s in samples) < 500:
            fail("the extras list's music wrote silence (%d bytes)" % len(played))

        xwin.close_request(d, w)
        box = xwin.wait_window(d, None, 10, exclude=(w.id,))
        if box is None:
            fail("no exit question")
        xwin.press(d, box, "Return")
        try:
            rc = proc.wait(timeout=15)
        except subprocess.TimeoutExpired:
            fail("the game did not end after OK")
        if rc != 0:
            fail("the game ended with %d" % rc)

        # system.dat: the ending's flags, and the ending's pictures seen.
        with open(os.path.join(install, "sys", "system.dat"), "rb") as f:
            data = f.read()
        if len(data) != 27000:
            fail("system.dat is %d bytes" % len(data))
        def variable(name):
            return struct.unpack_from("<i", data, VARIABLES_OFFSET + 4 * variables.index(name))[0]
        for name in ["g_clear_flg", "g_end_flg", "g_end2_flg"] + ["g_ev_%s_%d" % (h, k) for h in ("akr", "min", "sae", "tom", "yui")
                                                    for k in (1, 2)]:
            if variable(name) != 1:
                fail("system.dat holds %s = %d" % (name, variable(name)))
        listing = subprocess.check_output([tool, "list", os.path.join(install, "Pict.arc")]).decode("utf-8", "replace")
        pictures = [line.split("\t")[0] for line in listing.splitlines() if line.strip()]
        for name in ("ev_toudai_01.bmp", "ev_toudai_02.bmp", "ev_jinja_01.bmp", "ev_jinja_02.bmp", "bg_minato.bmp",
                     "bg_machi.bmp"):
            index = pictures.index(name)
            if struct.unpack_from("<i", data, SEEN_OFFSET + 4 * index)[0] != 1:
                fail("system.dat does not mark %s as seen" % name)
        print("1 passed, 0 failed")
    finally:
        if proc and proc.poll() is None:
            proc.kill()
            proc.wait()
        x.stop()


if __name__ == "__main__":
    main()
