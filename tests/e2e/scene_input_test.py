#!/usr/bin/env python3
"""End to end: the scene's input through the real window under Xvfb, on the
demo's pictures with a script of our own. A click and the wheel go on
through the pages, Ctrl held skips (the skip icon shows) and released stops,
the right button and Escape open the button bar, its title button asks
first, its close button and the right button close it, Down, Down and Enter pick
the second choice, Space hides the message window and a click brings it
back.

    scene_input_test.py GAME ARC_TOOL DEMO_DIR OUT_DIR

DEMO_DIR is the demo as scripts/build-demo.sh built it; its script archive is
packed again with our script as the first one.
"""
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xwin  # noqa: E402

SCRIPT = """<BgSetColor 0,0,128>
<UpDate>
<SystemIcon ON>
<WinFrame ON>
一枚目<KW>
<WinClear>
二枚目<KW>
<WinClear>
<TW 10000>
どれにする？<KW>
<SltAdd 0,赤,赤にする>
<SltAdd 1,緑,緑にする>
<SltAdd 2,青,青にする>
<SltRun>
[赤]
<BgSetColor 255,0,0>
<UpDate>
おわり<KW>
#
[緑]
<BgSetColor 0,255,0>
<UpDate>
おわり<KW>
#
[青]
<BgSetColor 0,0,255>
<UpDate>
おわり<KW>
#
"""

BAR = 20  # the menu bar's rows above the client


def fail(msg):
    print("FAIL:", msg)
    sys.exit(1)


def main():
    game, tool, demo, out = sys.argv[1], sys.argv[2], os.path.abspath(sys.argv[3]), os.path.abspath(sys.argv[4])
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    install = os.path.join(out, "install")
    shutil.copytree(demo, install, ignore=shutil.ignore_patterns("sys", "save", "install.ini"))
    scripts = os.path.join(install, "stage", "script")
    with open(os.path.join(scripts, "main.txt"), "wb") as f:
        f.write(SCRIPT.replace("\n", "\r\n").encode("cp932"))
    subprocess.check_call([tool, "pack", "--compress", os.path.join(install, "Script.arc")] +
                          [os.path.join(scripts, n) for n in sorted(os.listdir(scripts))],
                          stdout=subprocess.DEVNULL)
    info = os.path.join(out, "install.ini")
    with open(info, "w") as f:
        f.write("INSTALL_PATH=%s/\n" % install)
        for k, arc in (("SCRIPT_ARC", "Script"), ("PICT_ARC", "Pict"), ("BGM_ARC", "Bgm"), ("SE_ARC", "Se"),
                       ("VOICE_ARC", "Voice")):
            f.write("%s=%s/%s.arc\n" % (k, install, arc))
        f.write("INSTALL_TYPE=0\nMEDIA_TYPE=DEMO\n")
    x = xwin.Xvfb()
    proc = None
    try:
        env = dict(os.environ, DISPLAY=x.name, TORVELUN_INSTALL_INFO=info, XDG_RUNTIME_DIR=out,
                   SDL_AUDIODRIVER="dummy")
        env.pop("SDL_VIDEODRIVER", None)
        proc = subprocess.Popen([game], env=env, stderr=open(os.path.join(out, "game.log"), "wb"), cwd=out)
        d = x.display
        w = xwin.wait_window(d, u"『ぬるめら』")
        if w is None:
            fail("the window did not appear")
        sx, sy, _, _ = xwin.geometry(d, w)

        def shot(name):
            data, width, _ = xwin.screenshot(d, w, os.path.join(out, name + ".png"))
            return lambda px, py: xwin.pixel(data, width, px, py + BAR)

        def click(px, py, button=1):
            xwin.click(d, sx + px, sy + BAR + py, button)

        def settle(name, point, test, seconds=10):
            """The pixel at a point, once it passes the test or the time is
            up: the game shows what it was told when it comes to it, later
            on a loaded machine. The last picture is kept under the name."""
            end = time.time() + seconds
            while True:
                p = xwin.sample(d, w, [(point[0], point[1] + BAR)])[0]
                if test(p) or time.time() > end:
                    shot(name)
                    return p
                time.sleep(0.05)

        TEXT = (60, 480, 680, 100)  # the message window's text rows, inside its frame
        CHOICES = (110, 200, 580, 180)  # the choices' box in the middle

        def picture(area):
            x, y, width, height = area
            return tuple(tuple(row[::3]) for row in xwin.region(d, w, x, y + BAR, width, height)[::2])

        def settled(name, area, test, still=1.0, seconds=20):
            """The pixels of an area once they pass the test and then stay as
            they are for a while (a page typed, the choices drawn)."""
            end = time.time() + seconds
            last, since = None, time.time()
            while time.time() < end:
                t = picture(area)
                if t != last:
                    last, since = t, time.time()
                elif test(t) and time.time() - since >= still:
                    shot(name)
                    return t
                time.sleep(0.05)
            shot(name)
            fail("%s did not come within %d s" % (name.replace("-", " "), seconds))

        def lit(t):
            return any(min(p) > 180 for row in t for p in row)

        # Through the title: Enter skips the logo, then, once the title's
        # menu is up (a loaded machine starts slowly), Enter selects new game
        # and Enter starts it.
        time.sleep(1.0)
        xwin.press(d, w, "Return")
        end = time.time() + 20
        while shot("title")(100, 280) != (0x2a, 0x38, 0x70) and time.time() < end:
            time.sleep(0.3)
        time.sleep(1.0)
        xwin.press(d, w, "Return")
        time.sleep(0.3)
        xwin.press(d, w, "Return")
        page = settle("page1", (400, 100), lambda p: p == (0, 0, 128), 15)
        if page != (0, 0, 128):
            fail("the first page's background is %r" % (page,))
        time.sleep(1.0)
        click(300, 560)  # the page is typed: the click goes on
        time.sleep(1.0)
        click(300, 560, 5)  # the wheel turned down goes on too: the timed wait begins
        time.sleep(1.0)
        icon = (730, 562)
        before = shot("waiting")(*icon)
        xwin.key(d, w, "Control_L", True)
        skipping = settle("ctrl-held", icon, lambda p: p != before)
        xwin.key(d, w, "Control_L", False)
        after = settle("ctrl-released", icon, lambda p: p == before)
        if skipping == before or after != before:
            fail("the skip icon did not follow Ctrl: %r, held %r, released %r" % (before, skipping, after))
        # The right button opens the bar over the lower screen, its close
        # button closes it; Escape opens it and the right button closes it.
        closed = shot("bar-closed")(400, 360)
        click(300, 560, 3)
        opened = settle("bar-open", (400, 360), lambda p: p != closed)
        time.sleep(0.5)
        opened = shot("bar-open")(400, 360)
        if opened == closed:
            fail("the right button did not open the bar")
        # The title button asks first; Cancel keeps the story and the bar.
        click(600, 414)
        box = xwin.wait_window(d, None, 10, exclude=(w.id,))
        if box is None:
            fail("the title button asked nothing")
        xwin.press(d, box, "Escape")
        time.sleep(1.0)
        if shot("bar-after-cancel")(400, 360) != opened:
            fail("the bar did not stay open after Cancel")
        click(500, 414)  # the close button
        if settle("bar-closed-by-its-button", (400, 360), lambda p: p == closed) != closed:
            fail("the bar's close button did not close it")
        xwin.press(d, w, "Escape")
        opened = settle("bar-open-by-escape", (400, 360), lambda p: p != closed)
        time.sleep(0.5)
        click(300, 560, 3)
        if opened == closed or settle("bar-closed-by-the-right-button", (400, 360), lambda p: p == closed) != closed:
            fail("Escape and the right button did not open and close the bar")
        # The timed wait ends by itself and the question is typed; a click
        # shows the choices, and each Down moves the highlight.
        settled("question", TEXT, lit)
        choices = picture(CHOICES)
        click(300, 560)
        choices = settled("choices", CHOICES, lambda t: t != choices and lit(t))
        xwin.press(d, w, "Down")
        first = settled("first-choice", CHOICES, lambda t: t != choices, 0.5)
        xwin.press(d, w, "Down")
        settled("choice", CHOICES, lambda t: t != first, 0.5)
        xwin.press(d, w, "Return")
        picked = settle("picked", (400, 100), lambda p: p == (0, 255, 0))
        if picked != (0, 255, 0):
            fail("Down, Down and Enter did not pick the second choice: %r" % (picked,))
        time.sleep(1.0)  # the last page typed
        window = shot("picked")(400, 520)
        xwin.press(d, w, "space")
        if settle("hidden", (400, 520), lambda p: p == (0, 255, 0)) != (0, 255, 0):
            fail("Space did not hide the message window")
        time.sleep(0.5)
        click(300, 560)
        if settle("shown", (400, 520), lambda p: p == window) != window:
            fail("the click did not bring the message window back")
        print("1 passed, 0 failed")
    finally:
        if proc and proc.poll() is None:
            proc.kill()
            proc.wait()
        x.stop()


if __name__ == "__main__":
    main()
