#!/usr/bin/env python3
"""End to end: the game's message boxes under Xvfb, where no window manager
frames them: each stands centred on the game's window (on the screen when
there is none), shows its text and buttons of one size, and answers the
click and the keys it is given; the answer shows in what the game does next
(OK to the exit question ends it with 0, Cancel keeps it running). With an
archive missing, the game's window is on screen before the first box.

    box_test.py GAME ARC_TOOL OUT_DIR
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xwin  # noqa: E402
import Xlib.error  # noqa: E402
from window_test import make_install  # noqa: E402

STRIP = (0xF0, 0xF0, 0xF0)   # behind the buttons
ACCENT = (0x00, 0x78, 0xD7)  # the frame, the title bar and the focused button's frame
TITLE = u"『ぬるめら』"


def fail(msg):
    print("FAIL:", msg)
    sys.exit(1)


class Run:
    """One start of the game on an install, its log in OUT_DIR/NAME.log."""

    def __init__(self, x, game, out, name, info, env_extra=None):
        self.x, self.d, self.name, self.out = x, x.display, name, out
        env = dict(os.environ, DISPLAY=x.name, TORVELUN_INSTALL_INFO=info, XDG_RUNTIME_DIR=out,
                   SDL_AUDIODRIVER="dummy", LANG="C.UTF-8")
        env.pop("SDL_VIDEODRIVER", None)
        env.update(env_extra or {})
        self.log_path = os.path.join(out, name + ".log")
        with open(self.log_path, "wb") as log:
            self.proc = subprocess.Popen([game], env=env, stderr=log, cwd=out)

    def log_tail(self):
        with open(self.log_path, "rb") as f:
            return f.read().decode("utf-8", "replace").splitlines()[-4:]

    def game_window(self, size, timeout=20):
        end = time.time() + timeout
        while time.time() < end:
            for w in xwin.windows(self.d):
                if xwin.geometry(self.d, w)[2:] == size:
                    return w
            if self.proc.poll() is not None:
                break
            time.sleep(0.05)
        fail("%s: no game window of %r; the game %s, its log ends %r" %
             (self.name, size, "ended" if self.proc.poll() is not None else "runs", self.log_tail()))

    def box(self, what, exclude=(), timeout=15):
        """The box: a viewable top-level smaller than the game's window."""
        end = time.time() + timeout
        while time.time() < end:
            for w in xwin.windows(self.d):
                if w.id not in exclude and xwin.geometry(self.d, w)[2] < 800:
                    return w
            if self.proc.poll() is not None:
                break
            time.sleep(0.05)
        fail("%s: %s did not appear; the game %s, its log ends %r" %
             (self.name, what, "ended with %s" % self.proc.returncode if self.proc.poll() is not None else "runs",
              self.log_tail()))

    def gone(self, box, what, timeout=10):
        end = time.time() + timeout
        while time.time() < end:
            if box.id not in [w.id for w in xwin.windows(self.d)]:
                return
            time.sleep(0.05)
        fail("%s: the box stayed after %s" % (self.name, what))

    def ends(self, code, what):
        try:
            rc = self.proc.wait(timeout=15)
        except subprocess.TimeoutExpired:
            fail("%s: the game did not end after %s" % (self.name, what))
        if rc != code:
            fail("%s: the game ended with %d after %s, not %d" % (self.name, rc, what, code))

    def stop(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


class Picture:
    """A box as drawn: its buttons found from the picture itself, along the
    middle row of the strip, and where its ink lies."""

    def __init__(self, d, box, path, timeout=10):
        end = time.time() + timeout
        while True:
            self.data, self.w, self.h = xwin.screenshot(d, box, path)
            # Drawn once the strip's colour stands in its bottom corner.
            if self.px(self.w - 3, self.h - 3) == STRIP or time.time() > end:
                break
            time.sleep(0.05)
        rows = [y for y in range(self.h) if self.px(self.w - 3, y) == STRIP]
        if not rows:
            fail("the box shows no button strip: %s" % path)
        self.strip = (rows[0], rows[-1] + 1)
        mid = (rows[0] + rows[-1]) // 2
        self.buttons, x = [], 0
        while x < self.w:
            if self.px(x, mid) != STRIP and x not in (0, self.w - 1):
                start = x
                while x < self.w - 1 and self.px(x, mid) != STRIP:
                    x += 1
                self.buttons.append((start, x))
            x += 1

    def px(self, x, y):
        return xwin.pixel(self.data, self.w, x, y)

    def ink(self, left, top, right, bottom):
        return sum(1 for y in range(top, bottom) for x in range(left, right) if sum(self.px(x, y)) < 150)

    def centre_of(self, i):
        l, r = self.buttons[i]
        return (l + r) // 2, (self.strip[0] + self.strip[1]) // 2


def centred(d, box, anchor, what):
    bx, by, bw, bh = xwin.geometry(d, box)
    ax, ay, aw, ah = anchor
    if abs((2 * bx + bw) - (2 * ax + aw)) > 1 or abs((2 * by + bh) - (2 * ay + ah)) > 1:
        fail("%s stands at %r, not centred on %r" % (what, (bx, by, bw, bh), anchor))


def check_question(run, box, game, path):
    """The exit question: centred on the game's window, titled, its text
    beside the icon, OK and キャンセル of one size, OK framed as the focus."""
    d = run.d
    if xwin.name_of(d, box) != TITLE:
        fail("the question's title is %r" % xwin.name_of(d, box))
    centred(d, box, xwin.geometry(d, game), "the exit question")
    p = Picture(d, box, path)
    if len(p.buttons) != 2:
        fail("the question shows %d buttons along its strip, not 2: %r" % (len(p.buttons), p.buttons))
    widths = {r - l for l, r in p.buttons}
    if len(widths) != 1 or min(widths) < 80:
        fail("the buttons are not of one size: %r" % p.buttons)
    # The title bar in the accent, the text's ink in the panel beside the
    # icon (the icon itself is blue and white), the labels' ink in each button.
    if p.px(p.w // 2, 3) != ACCENT:
        fail("no title bar: %r" % (p.px(p.w // 2, 3),))
    text = p.ink(60, 30, p.w - 10, p.strip[0] - 4)
    if text < 300:
        fail("the question's text shows %d dark pixels beside the icon" % text)
    if p.ink(0, 30, 55, p.strip[0] - 4) != 0:
        fail("ink left of the text, where the icon stands")
    for (l, r) in p.buttons:
        if p.ink(l + 3, p.strip[0] + 14, r - 3, p.strip[1] - 14) < 20:
            fail("a button without its label: %r" % ((l, r),))
    ok_left = p.buttons[0][0]
    if p.px(ok_left + 1, p.centre_of(0)[1]) != ACCENT or p.px(p.buttons[1][0] + 1, p.centre_of(1)[1]) == ACCENT:
        fail("OK does not have the focus")
    return p


def uncovered(run, game, box):
    """A window laid over the game's while the question is open and taken
    away again: the game's picture shows there again as it was, though the
    game's own loop waits for the answer."""
    d = run.d
    gx, gy, gw, gh = xwin.geometry(d, game)
    points = [(30, 70), (120, 130), (210, 200)]
    before = xwin.sample(d, game, points)
    cover = d.screen().root.create_window(gx + 20, gy + 60, 200, 150, 0, d.screen().root_depth,
                                          background_pixel=0x0000FF)
    cover.map()
    d.sync()
    if xwin.sample(d, game, points) == before:
        fail("the cover did not cover the game's window")
    cover.destroy()
    d.sync()
    end = time.time() + 10
    while xwin.sample(d, game, points) != before:
        if time.time() > end:
            fail("the game's window was not drawn again where it was uncovered: %r, not %r" %
                 (xwin.sample(d, game, points), before))
        time.sleep(0.05)
    if box.id not in [w.id for w in xwin.windows(d)]:
        fail("the question went")


def focus_on(run, box, index, path):
    """Waits until the picture shows the focus on button index."""
    end = time.time() + 10
    while time.time() < end:
        try:
            p = Picture(run.d, box, path)
        except Xlib.error.XError:
            fail("%s: the box went while its focus should move to button %d; the game %s" %
                 (run.name, index, "ended with %s" % run.proc.returncode if run.proc.poll() is not None else "runs"))
        if len(p.buttons) == 2 and p.px(p.buttons[index][0] + 1, p.centre_of(index)[1]) == ACCENT and \
                p.px(p.buttons[1 - index][0] + 1, p.centre_of(1 - index)[1]) != ACCENT:
            return
        time.sleep(0.05)
    fail("the focus did not move to button %d" % index)


def exit_question(x, game_path, out, info):
    run = Run(x, game_path, out, "question", info)
    try:
        game = run.game_window((800, 620))
        gx, gy = xwin.geometry(run.d, game)[:2]

        def ask(what):
            xwin.close_request(run.d, game)
            return run.box("the exit question (%s)" % what, exclude=(game.id,))

        # Each answer of Cancel keeps the game running: it asks again.
        box = ask("first")
        p = check_question(run, box, game, os.path.join(out, "question.png"))
        uncovered(run, game, box)
        xwin.press(run.d, box, "Escape")
        run.gone(box, "Escape")

        box = ask("after Escape")
        p = Picture(run.d, box, os.path.join(out, "question-2.png"))
        bx, by = xwin.geometry(run.d, box)[:2]
        cx, cy = p.centre_of(1)
        xwin.click(run.d, bx + cx, by + cy)
        run.gone(box, "a click on キャンセル")

        box = ask("after the click")
        xwin.press(run.d, box, "Right")
        focus_on(run, box, 1, os.path.join(out, "question-right.png"))
        xwin.press(run.d, box, "Return")
        run.gone(box, "Right and Return")

        box = ask("after Right")
        xwin.press(run.d, box, "Tab")
        focus_on(run, box, 1, os.path.join(out, "question-tab.png"))
        xwin.press(run.d, box, "space")
        run.gone(box, "Tab and Space")

        # The game's window stayed where it was, and answers OK by its end.
        box = ask("after Tab")
        if xwin.geometry(run.d, game)[:2] != (gx, gy):
            fail("the game's window moved")
        xwin.press(run.d, box, "Right")
        focus_on(run, box, 1, os.path.join(out, "question-3.png"))
        xwin.press(run.d, box, "Left")
        focus_on(run, box, 0, os.path.join(out, "question-4.png"))
        xwin.press(run.d, box, "Return")
        run.ends(0, "Right, Left and Return")
    finally:
        run.stop()

    # A click on OK, and Return alone, end it too.
    for name, act in (("click", "OK clicked"), ("return", "Return")):
        run = Run(x, game_path, out, "question-" + name, info)
        try:
            game = run.game_window((800, 620))
            xwin.close_request(run.d, game)
            box = run.box("the exit question", exclude=(game.id,))
            p = Picture(run.d, box, os.path.join(out, "question-%s.png" % name))
            if name == "click":
                bx, by = xwin.geometry(run.d, box)[:2]
                cx, cy = p.centre_of(0)
                xwin.click(run.d, bx + cx, by + cy)
            else:
                xwin.press(run.d, box, "Return")
            run.ends(0, act)
        finally:
            run.stop()


def missing_archive(x, game_path, out, info):
    """Pict.arc missing: the game's window (no menu yet) is on screen when
    the first box comes, and both boxes stand centred on it."""
    with open(info) as f:
        text = f.read()
    broken = os.path.join(out, "no-pict.ini")
    with open(broken, "w") as f:
        f.write(text.replace("/Pict.arc", "/Gone.arc"))
    run = Run(x, game_path, out, "no-pict", broken)
    try:
        first = run.box("the missing archive's box")
        games = [w for w in xwin.windows(run.d) if xwin.geometry(run.d, w)[2:] == (800, 600)]
        if len(games) != 1:
            fail("the game's window is not on screen when the first box comes: %r" %
                 [xwin.geometry(run.d, w) for w in xwin.windows(run.d)])
        game = games[0]
        centred(run.d, first, xwin.geometry(run.d, game), "the missing archive's box")
        p = Picture(run.d, first, os.path.join(out, "no-pict-1.png"))
        if len(p.buttons) != 1 or p.ink(10, 30, p.w - 10, p.strip[0] - 4) < 300:
            fail("the missing archive's box shows %d buttons and too little text" % len(p.buttons))
        xwin.press(run.d, first, "Return")
        run.gone(first, "Return")
        second = run.box("the picture archive's box", exclude=(game.id,))
        if xwin.name_of(run.d, second) != "ERROR":
            fail("the second box is titled %r" % xwin.name_of(run.d, second))
        centred(run.d, second, xwin.geometry(run.d, game), "the picture archive's box")
        Picture(run.d, second, os.path.join(out, "no-pict-2.png"))
        xwin.press(run.d, second, "Escape")
        run.ends(1, "the second box")
    finally:
        run.stop()


def no_install(x, game_path, out):
    """Without install information there is no game's window: the box
    stands centred on the screen."""
    run = Run(x, game_path, out, "no-install", os.path.join(out, "none.ini"))
    try:
        box = run.box("the install box")
        if any(xwin.geometry(run.d, w)[2] >= 800 for w in xwin.windows(run.d)):
            fail("a game's window stands behind the install box")
        root = run.d.screen().root.get_geometry()
        centred(run.d, box, (0, 0, root.width, root.height), "the install box")
        p = Picture(run.d, box, os.path.join(out, "no-install.png"))
        bx, by = xwin.geometry(run.d, box)[:2]
        cx, cy = p.centre_of(0)
        xwin.click(run.d, bx + cx, by + cy)
        run.ends(1, "OK")
    finally:
        run.stop()


def main():
    game, tool, out = sys.argv[1], sys.argv[2], os.path.abspath(sys.argv[3])
    os.makedirs(out, exist_ok=True)
    info = make_install(tool, os.path.join(out, "install"))
    x = xwin.Xvfb()
    try:
        exit_question(x, game, out, info)
        missing_archive(x, game, out, info)
        no_install(x, game, out)
        print("1 passed, 0 failed")
    finally:
        x.stop()


if __name__ == "__main__":
    main()
