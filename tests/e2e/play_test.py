#!/usr/bin/env python3
"""End to end: the demo's opening played through the real window under Xvfb,
on SDL's disk audio driver, one run per case:

  save_load  a save from the bar's save button in the middle of a page, the
             story on, back to the title, the slot loaded from the title's
             load screen: the page, the pictures, the music and the
             variables are back; the slot's thumbnail shows the scene.
  settings   the music volume dragged to 0 and back, the text speed made
             instant, the effects switched off: a transition is skipped.
  skip_auto  Ctrl skips the pages read and stops at the first unread one;
             auto mode goes on by itself; the wheel opens the backlog and its
             voice icon replays the line's voice.
  close      the window's close request during a transition and during a
             save: the exit question, OK ends with status 0 and every data
             file is whole.
  replay     with the story cleared, the gallery's replay of the opening, and
             from it the bar's title button back to the gallery's replay page;
             leaving the gallery then shows the title.

    play_test.py CASE GAME DEMO_DIR OUT_DIR

DEMO_DIR is the demo as scripts/build-demo.sh built it; each run copies it.
"""
import array
import math
import os
import shutil
import struct
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xwin  # noqa: E402

BAR = 20  # the menu bar's rows above the client
RATE = 44100  # the disk driver's output: 16-bit stereo at this rate

# Points of the demo's pictures (client coordinates).
FACE = (400, 148)        # Akari's face once she stands in slot 0
SKY = (20, 10)           # the harbour's sky at dusk
TITLE_BAND = (60, 262)   # the title's first menu band
TEXT = (60, 470, 680, 90)  # the message window's text rows

# Fields of the settings record, sys/system.dat, by offset.
TEXT_SPEED_AT, AUTO_WAIT_AT, MUSIC_AT, OPACITY_AT, EFFECTS_AT = 92, 100, 10700, 10692, 26996
VARIABLES_OFFSET = 18980  # the system-wide variables' values, by their row in num.csv

SAVE_KEY = b"hbqnsxwd"   # the demo uses the default save key
SAVE_SIZE = 135424
HEADER_SIZE = 22848
VARIABLES_AT = HEADER_SIZE + 104576  # the body's variable values follow the state


class Failure(Exception):
    pass


def check(ok, msg):
    if not ok:
        raise Failure(msg)


def near(a, b, tolerance=16):
    return all(abs(x - y) <= tolerance for x, y in zip(a, b))


def scramble(body, forward):
    """The save body's scramble: byte i adds (or takes away) key byte i mod 8,
    which grows by its index plus one at each round."""
    out = bytearray(body)
    k = list(SAVE_KEY)
    for i in range(len(out)):
        j = i % 8
        key = (k[j] + (i // 8) * (j + 1)) & 0xFF
        out[i] = (out[i] + key) & 0xFF if forward else (out[i] - key) & 0xFF
    return out


def save_variable(path, index):
    with open(path, "rb") as f:
        data = f.read()
    check(len(data) == SAVE_SIZE, "%s is %d bytes, not %d" % (path, len(data), SAVE_SIZE))
    at = VARIABLES_AT + 4 * index
    # Only the bytes asked for are unscrambled: their key depends on the offset.
    plain = bytearray(4)
    for n in range(4):
        i = at - HEADER_SIZE + n
        j = i % 8
        plain[n] = (data[at + n] - (SAVE_KEY[j] + (i // 8) * (j + 1))) & 0xFF
    return int.from_bytes(plain, "little", signed=True)


def patch_variable(path, index, value):
    with open(path, "rb") as f:
        data = bytearray(f.read())
    at = VARIABLES_AT + 4 * index
    for n, byte in enumerate(value.to_bytes(4, "little", signed=True)):
        i = at - HEADER_SIZE + n
        j = i % 8
        data[at + n] = (byte + SAVE_KEY[j] + (i // 8) * (j + 1)) & 0xFF
    with open(path, "wb") as f:
        f.write(data)


def tone_level(samples, frequency):
    """The strength of one frequency in mono samples (Goertzel)."""
    w = 2 * math.pi * frequency / RATE
    c = 2 * math.cos(w)
    s1 = s2 = 0.0
    for x in samples:
        s1, s2 = x + c * s1 - s2, s1
    return math.sqrt(max(s1 * s1 + s2 * s2 - c * s1 * s2, 0.0)) / max(len(samples), 1)


class Game:
    def __init__(self, game, demo, out, system_dat=None):
        self.out = out
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(out)
        self.install = os.path.join(out, "install")
        shutil.copytree(demo, self.install, ignore=shutil.ignore_patterns("sys", "save", "stage", "install.ini"))
        info = os.path.join(out, "install.ini")
        with open(info, "w") as f:
            f.write("INSTALL_PATH=%s/\n" % self.install)
            for k, arc in (("SCRIPT_ARC", "Script"), ("PICT_ARC", "Pict"), ("BGM_ARC", "Bgm"), ("SE_ARC", "Se"),
                           ("VOICE_ARC", "Voice")):
                f.write("%s=%s/%s.arc\n" % (k, self.install, arc))
            f.write("INSTALL_TYPE=0\nMEDIA_TYPE=DEMO\n")
        if system_dat is not None:
            os.makedirs(os.path.join(self.install, "sys"))
            with open(os.path.join(self.install, "sys", "system.dat"), "wb") as f:
                f.write(system_dat)
        self.audio = os.path.join(out, "audio.raw")
        self.x = xwin.Xvfb()
        self.d = self.x.display
        env = dict(os.environ, DISPLAY=self.x.name, TORVELUN_INSTALL_INFO=info, XDG_RUNTIME_DIR=out,
                   SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=self.audio, LANG="C.UTF-8")
        env.pop("SDL_VIDEODRIVER", None)
        self.log = os.path.join(out, "game.log")
        self.proc = subprocess.Popen([game], env=env, stderr=open(self.log, "wb"), cwd=out)
        self.w = xwin.wait_window(self.d, u"『ぬるめら』", 20)
        check(self.w is not None, "the window did not appear")
        self.sx, self.sy, _, _ = xwin.geometry(self.d, self.w)
        self.shots = 0
        self.started = time.time()

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.x.stop()

    # --- the window -------------------------------------------------------------

    def at(self, px, py):
        return self.points((px, py))[0]

    def points(self, *points):
        """The pixels at a few points, all from one picture the game showed."""
        return xwin.sample_together(self.d, self.w, [(px, py + BAR) for px, py in points])

    def shot(self, name):
        self.shots += 1
        xwin.screenshot(self.d, self.w, os.path.join(self.out, "%02d-%s.png" % (self.shots, name)))

    def text_cells(self):
        """How many pixels of the message window's text rows are bright (read
        text is white, unread text a warm colour, the window dark blue)."""
        x, y, width, height = TEXT
        rows = xwin.region(self.d, self.w, x, y + BAR, width, height)
        return sum(1 for row in rows for p in row if p[0] > 180)

    def text_picture(self):
        x, y, width, height = TEXT
        return tuple(tuple(row[::4]) for row in xwin.region(self.d, self.w, x, y + BAR, width, height)[::3])

    @staticmethod
    def has_text(picture):
        """Bright pixels below the first row, which crosses a line of the
        window's frame."""
        return any(p[0] > 180 for row in picture[1:] for p in row)

    def move(self, px, py):
        xwin.move(self.d, self.sx + px, self.sy + BAR + py)

    def click(self, px, py, button=1):
        xwin.click(self.d, self.sx + px, self.sy + BAR + py, button)

    def drag(self, points):
        (px, py) = points[0]
        xwin.button(self.d, self.sx + px, self.sy + BAR + py, True)
        for (px, py) in points[1:]:
            time.sleep(0.05)
            xwin.move(self.d, self.sx + px, self.sy + BAR + py)
        time.sleep(0.1)
        xwin.button(self.d, self.sx + px, self.sy + BAR + py, False)

    def press(self, key):
        xwin.press(self.d, self.w, key)

    def key(self, key, down):
        xwin.key(self.d, self.w, key, down)

    def wheel(self, px, py, up):
        xwin.wheel(self.d, self.sx + px, self.sy + BAR + py, up)

    def wait(self, what, test, timeout=15.0, step=0.1):
        if os.environ.get("PLAY_TRACE"):
            sys.stderr.write("%6.1f %s\n" % (time.time() - self.started, what))
        end = time.time() + timeout
        while True:
            if test():
                return
            if time.time() > end:
                self.shot("timeout")
                raise Failure("waited %.0f s for %s" % (timeout, what))
            if self.proc.poll() is not None:
                raise Failure("the game ended with %d while waiting for %s" % (self.proc.returncode, what))
            time.sleep(step)

    def box(self, timeout=10):
        return xwin.wait_window(self.d, None, timeout, exclude=(self.w.id,))

    def answer(self, key="Return", what="a question"):
        box = self.box()
        check(box is not None, "%s did not appear" % what)
        time.sleep(0.3)
        xwin.press(self.d, box, key)
        end = time.time() + 5
        while time.time() < end and xwin.wait_window(self.d, None, 0.1, exclude=(self.w.id,)):
            time.sleep(0.1)

    # --- the sound --------------------------------------------------------------

    def audio_mark(self):
        return os.path.getsize(self.audio) if os.path.exists(self.audio) else 0

    def audio_since(self, mark, seconds=1.0):
        """The mono samples written since the mark, once that many seconds came."""
        want = int(seconds * RATE) * 4
        self.wait("%.1f s of sound" % seconds, lambda: self.audio_mark() - mark >= want, 10 + seconds)
        with open(self.audio, "rb") as f:
            f.seek(mark - mark % 4)
            raw = f.read(want)
        pcm = array.array("h")
        pcm.frombytes(raw[:len(raw) // 4 * 4])
        return [(pcm[i] + pcm[i + 1]) / 2 for i in range(0, len(pcm), 2)]

    def loudness(self, seconds=1.0):
        s = self.audio_since(self.audio_mark(), seconds)
        return math.sqrt(sum(x * x for x in s) / max(len(s), 1))

    def wait_loudness(self, what, test, timeout=15.0):
        """Measures a second of sound after another until one passes the
        test: the game takes the slider's drag when it comes to it."""
        heard = []
        try:
            self.wait(what, lambda: test(heard.append(self.loudness(1.0)) or heard[-1]), timeout, 0)
        except Failure as e:
            raise Failure("%s (heard %s)" % (e, ", ".join("%.0f" % v for v in heard[-3:])))
        return heard[-1]

    # --- the opening --------------------------------------------------------------

    def to_title(self):
        time.sleep(1.0)
        self.press("Return")  # the logo
        self.move(700, 100)
        self.wait("the title", lambda: near(self.at(*TITLE_BAND), (42, 56, 112), 6), 20)
        time.sleep(0.5)

    def title_item(self, item):
        """Clicks a band of the title's menu; the menu takes clicks only once
        it is up, so a click that came too early is given again."""
        title = self.at(700, 500)
        for _ in range(5):
            self.click(160, 282 + 50 * item)
            end = time.time() + 2
            while time.time() < end:
                if not near(self.at(700, 500), title, 30):
                    return
                time.sleep(0.05)
            self.move(700, 100)
        raise Failure("the title's menu took no click")

    def new_game(self):
        self.title_item(0)
        self.wait("the harbour", lambda: near(self.at(*SKY), (48, 51, 95), 12), 20)

    def typed(self, timeout=15):
        """Waits for the page to be typed to its end: the wait icon shows (its
        first frame, which stays longest)."""
        self.wait("the page typed", self.waiting_icon, timeout, 0.05)

    def waiting_icon(self):
        return near(self.at(688, 567), (255, 233, 160), 30)

    def next_page(self):
        """A click on a typed page: its text goes (and the wait icon with it)."""
        before = self.text_picture()
        self.click(400, 520)
        self.wait("the next page", lambda: self.text_picture() != before and not self.waiting_icon(), 10, 0.05)

    def bar_open(self):
        return near(self.at(400, 351), (200, 212, 255), 30)

    def bar_button(self, k):
        """Opens the button bar with the right button and clicks its k-th button."""
        # A right click that comes while the scene waits on a fade, or that
        # the flush of a left button's release takes with it, is not heard:
        # as a player would, click again when the bar does not come.
        for attempt in range(3):
            self.click(400, 300, 3)
            try:
                self.wait("the button bar", self.bar_open, 3 if attempt < 2 else 5)
                break
            except Failure:
                if self.bar_open():
                    break
                if attempt == 2:
                    raise
        time.sleep(0.3)
        self.click(84 + 104 * k, 414)

    def back_to_scene(self):
        """After a screen opened from the bar: the scene again with the bar
        open, as it was left; a click beside its buttons closes it."""
        self.wait("the scene with the bar", lambda: near(self.at(*SKY), (48, 51, 95), 12) and self.bar_open(), 10)
        time.sleep(0.3)
        self.click(400, 200)
        self.wait("the bar closed", lambda: not self.bar_open(), 5)

    def close_and_confirm(self):
        xwin.close_request(self.d, self.w)
        self.answer("Return", "the exit question")
        try:
            rc = self.proc.wait(timeout=20)
        except subprocess.TimeoutExpired:
            raise Failure("the game did not end after OK")
        check(rc == 0, "the game ended with %d" % rc)

    def files_whole(self, saves=()):
        sysdir = os.path.join(self.install, "sys")
        check(os.path.getsize(os.path.join(sysdir, "system.dat")) == 27000, "system.dat is not whole")
        kidoku = os.path.join(sysdir, "kidoku.dat")
        check(os.path.getsize(kidoku) > 0, "kidoku.dat is empty")
        for slot in saves:
            path = os.path.join(self.install, "save", "File%d.sav" % slot)
            check(os.path.getsize(path) == SAVE_SIZE, "File%d.sav is not whole" % slot)
        for folder in (sysdir, os.path.join(self.install, "save")):
            if os.path.isdir(folder):
                left = [n for n in os.listdir(folder) if n.startswith(".")]
                check(not left, "temporary files left in %s: %r" % (folder, left))


# --- the cases ----------------------------------------------------------------------


def case_save_load(g):
    g.to_title()
    g.new_game()
    g.typed()
    g.next_page()
    # In the middle of the second page: the bar's save button, the first slot.
    time.sleep(0.4)
    g.bar_button(0)
    g.wait("the save screen", lambda: near(g.at(175, 110), (208, 208, 208), 4), 10)
    time.sleep(0.5)
    g.click(400, 110)
    g.move(750, 300)
    # The thumbnail: the harbour's sky at its top.
    g.wait("the slot's thumbnail", lambda: near(g.at(126, 73), (48, 51, 95), 20), 10)
    g.shot("saved")
    save1 = os.path.join(g.install, "save", "File1.sav")
    with open(save1, "rb") as f:
        header = f.read(HEADER_SIZE)
    check("この町に越してきて".encode("cp932") in header[78:338], "the save's page text is %r" % header[78:120])
    thumb = header[348:348 + 22500]
    check(near((thumb[2], thumb[1], thumb[0]), (48, 51, 95), 20), "the save's thumbnail is not the harbour")
    visits = save_variable(save1, 0)
    check(visits == 1, "the save holds 訪問回数 %d, not 1" % visits)
    # Another value to be loaded, to tell the load's variables from a new game's.
    patch_variable(save1, 0, 7)
    g.click(744, 572)  # back
    g.back_to_scene()
    # On: Akari comes and speaks.
    g.typed()
    g.next_page()
    g.wait("Akari", lambda: near(g.at(*FACE), (246, 220, 200), 12), 15)
    # Back to the title; its own music plays there.
    g.bar_button(5)
    g.answer("Return", "the title question")
    g.move(700, 100)
    g.wait("the title", lambda: near(g.at(*TITLE_BAND), (42, 56, 112), 6), 15)
    # The title's load, the first slot.
    g.title_item(1)
    g.wait("the load screen", lambda: near(g.at(175, 205), (208, 208, 208), 4), 10)
    time.sleep(0.5)
    g.click(400, 110)
    g.answer("Return", "the load question")
    g.wait("the loaded page", lambda: near(g.at(*SKY), (48, 51, 95), 12), 15)
    g.wait("the loaded page's text", lambda: g.text_cells() > 50, 10)
    g.shot("loaded")
    check(not near(g.at(*FACE), (246, 220, 200), 40), "Akari is there after the load: the pictures are not back")
    # The harbour's music (C major) again, not the title's (D major): the
    # title's fades out and the harbour's comes in as the game gets to it.
    levels = []

    def harbour_music():
        s = g.audio_since(g.audio_mark(), 1.5)
        levels.append((tone_level(s, 261.63) + tone_level(s, 392.00), tone_level(s, 293.66) + tone_level(s, 369.99)))
        harbour, title = levels[-1]
        return harbour > 2 * title and harbour > 20
    try:
        g.wait("the harbour's music after the load", harbour_music, 15, 0)
    except Failure:
        raise Failure("after the load the music is not the harbour's (%s)" %
                      ", ".join("%.1f/%.1f" % l for l in levels[-3:]))
    # Saved again from the loaded game, the second slot holds the loaded value.
    g.bar_button(0)
    g.wait("the save screen", lambda: near(g.at(175, 205), (208, 208, 208), 4), 10)
    time.sleep(0.5)
    g.click(400, 205)
    g.move(750, 300)
    g.wait("the second slot's thumbnail", lambda: near(g.at(126, 168), (48, 51, 95), 20), 10)
    visits = save_variable(os.path.join(g.install, "save", "File2.sav"), 0)
    check(visits == 7, "the loaded game's 訪問回数 is %d, not the 7 loaded" % visits)
    g.click(744, 572)
    time.sleep(1.0)
    g.close_and_confirm()
    g.files_whole((1, 2))


def open_settings(g):
    g.bar_button(3)
    g.wait("the settings screen", lambda: near(g.at(600, 102), (42, 56, 112), 8), 10)
    time.sleep(0.3)


def case_settings(g):
    g.to_title()
    g.new_game()
    g.typed()
    open_settings(g)
    # The music: its knob dragged to the left end is silence, back to the
    # right the music plays again.
    loud = g.loudness(1.0)
    check(loud > 300, "the harbour's music is silent (%.0f)" % loud)
    g.drag([(700, 101), (650, 101), (600, 101), (560, 101)])
    g.wait_loudness("the music silent at 0 (was %.0f)" % loud, lambda v: v < loud / 20)
    g.drag([(578, 101), (640, 101), (700, 101), (720, 101)])
    g.wait_loudness("the music back (was %.0f)" % loud, lambda v: v > loud / 2)
    # The text speed: instant; the effects: off. Then back to the story.
    g.click(220, 333)
    g.click(220, 543)
    time.sleep(0.3)
    g.shot("settings")
    g.click(560, 503)
    g.back_to_scene()
    # A click: the next page is there whole at once. Every picture of the
    # text rows that shows any text before the wait icon is the whole page;
    # at the usual speed the page is typed over more than two seconds,
    # through many pictures of a part of it.
    g.typed()
    before = g.text_picture()
    g.click(400, 520)
    seen = []
    end = time.time() + 10
    while not (seen and g.waiting_icon()):
        check(time.time() < end, "the next page was not typed within 10 s")
        p = g.text_picture()
        if p != before and g.has_text(p) and (not seen or seen[-1] != p):
            seen.append(p)
    whole = g.text_picture()
    check(g.has_text(whole), "the next page shows no text")
    check(all(p == whole for p in seen), "the page was typed through %d pictures at the instant speed" % len(seen))
    # Akari's circle is skipped: her face and the edge of her hair come at once.
    g.typed()
    g.click(400, 520)
    edge = (400, 90)
    seen = []
    end = time.time() + 10
    while time.time() < end:
        face, hair = g.points(FACE, edge)
        seen.append((near(face, (246, 220, 200), 12), near(hair, (74, 44, 42), 12)))
        if seen[-1][0] and seen[-1][1]:
            break
    check(seen and seen[-1] == (True, True), "Akari did not appear")
    check(not any(f != h for f, h in seen), "the transition was drawn: %r" % seen[-5:])
    g.close_and_confirm()
    g.files_whole()
    # The settings were kept: the record the next start reads holds them.
    with open(os.path.join(g.install, "sys", "system.dat"), "rb") as f:
        record = f.read()
    kept = {"text speed": (TEXT_SPEED_AT, 0), "effects": (EFFECTS_AT, 0), "music attenuation": (MUSIC_AT, 0),
            "auto wait": (AUTO_WAIT_AT, 7), "window opacity": (OPACITY_AT, 160)}
    for what, (at, value) in kept.items():
        got = struct.unpack_from("<i", record, at)[0]
        check(got == value, "system.dat holds %s %d, not %d" % (what, got, value))


def case_skip_auto(g):
    g.to_title()
    g.new_game()
    g.typed()
    g.next_page()
    g.typed()
    # Read: the first two pages. Back to the title and a new game.
    g.bar_button(5)
    g.answer("Return", "the title question")
    g.move(700, 100)
    g.wait("the title", lambda: near(g.at(*TITLE_BAND), (42, 56, 112), 6), 15)
    g.new_game()
    # Pressed while the scene waits on a transition, Ctrl would go unheard
    # here: the X server sends no repeats for it. The first page is typed.
    g.typed()
    # Ctrl held: through the read pages to the first unread one, where it stops.
    g.key("Control_L", True)
    try:
        g.wait("the skip to Akari's first line", lambda: near(g.at(*FACE), (246, 220, 200), 12), 6)
        # Her line is typed at the usual speed, Ctrl still held, and stays.
        g.typed(20)
        held = g.text_picture()
        time.sleep(1.0)
        check(g.text_picture() == held, "the skip went on into unread text")
    finally:
        g.key("Control_L", False)
    g.shot("skip-stopped")
    # Auto mode (its icon): the pages go on without a click, to the choice.
    g.typed()
    g.click(750, 540)
    g.move(400, 300)
    pages = [g.text_picture()]
    end = time.time() + 30
    while time.time() < end and len(pages) < 3:
        time.sleep(0.2)
        p = g.text_picture()
        if p != pages[-1] and g.text_cells() > 50:
            pages.append(p)
    check(len(pages) >= 3, "auto mode did not go on by itself (%d pages)" % len(pages))
    # A click ends auto mode and only that.
    g.click(400, 300)
    time.sleep(0.5)
    # The wheel turned up opens the backlog over the scene.
    sky = g.at(*SKY)
    g.wheel(400, 300, True)
    g.wait("the backlog", lambda: max(g.at(*SKY)) < max(sky) - 20, 5)
    g.shot("backlog")
    # The voice icon of Akari's first line: the icon lights while it plays.
    icon = None
    for y in range(12, 600, 4):
        if near(g.at(170, y), (200, 212, 255), 10):
            icon = (170, y)
            break
    check(icon is not None, "the backlog shows no voice icon")
    quiet = g.loudness(0.5)
    g.click(*icon)
    mark = g.audio_mark()
    g.move(400, 590)
    g.wait("the voice icon lit while its voice plays", lambda: near(g.at(*icon), (255, 233, 160), 10), 5, 0.02)
    s = g.audio_since(mark, 0.8)
    voiced = math.sqrt(sum(x * x for x in s) / max(len(s), 1))
    check(voiced > quiet * 1.3 + 100, "no voice in the sound (%.0f, before %.0f)" % (voiced, quiet))
    g.click(400, 300, 3)
    time.sleep(0.5)
    g.close_and_confirm()
    g.files_whole()


def case_close(g):
    g.to_title()
    g.new_game()
    g.typed()
    g.next_page()
    g.typed()
    # During Akari's circle transition, which closes in on the middle with a
    # soft edge: a picture between the page's and hers (the top of her hair
    # or her neck on its way, not both there yet), caught at its first change
    # so that the request comes well before the end, however few of its
    # frames a loaded machine draws: the close request asks, Cancel goes on.
    points = ((400, 90), (400, 225))
    hers = ((74, 44, 42), (246, 220, 200))
    before = g.points(*points)

    def under_way():
        now = g.points(*points)
        return (any(not near(p, b, 12) for p, b in zip(now, before)) and
                not all(near(p, c, 12) for p, c in zip(now, hers)))

    g.click(400, 520)
    g.wait("the circle transition", under_way, 10, 0.01)
    xwin.close_request(g.d, g.w)
    g.answer("Escape", "the exit question during the transition")
    g.wait("Akari", lambda: near(g.at(*FACE), (246, 220, 200), 12), 15)
    g.typed()
    # During a save: the save screen open and the slot being written.
    g.bar_button(0)
    g.wait("the save screen", lambda: near(g.at(175, 110), (208, 208, 208), 4), 10)
    time.sleep(0.5)
    g.click(400, 110)
    xwin.close_request(g.d, g.w)
    g.answer("Return", "the exit question during the save")
    try:
        rc = g.proc.wait(timeout=20)
    except subprocess.TimeoutExpired:
        raise Failure("the game did not end after OK")
    check(rc == 0, "the game ended with %d" % rc)
    g.files_whole((1,) if os.path.exists(os.path.join(g.install, "save", "File1.sav")) else ())


def cleared_record(demo):
    """A settings record with the defaults and the story cleared, as a
    finished game leaves it: the title offers the gallery."""
    record = bytearray(27000)
    struct.pack_into("<8i", record, 4, 446, 324, 24, 18, 50, 300, 600, 200)
    face = "ＭＳ ゴシック".encode("cp932")
    record[37:37 + len(face)] = face
    for at, value in ((72, 1), (TEXT_SPEED_AT, 3), (AUTO_WAIT_AT, 7), (104, 7), (OPACITY_AT, 160), (10752, 1),
                      (10760, 1), (26980, 1), (26984, 1), (26988, 1), (26992, 1), (EFFECTS_AT, 1)):
        struct.pack_into("<i", record, at, value)
    record[88:91] = b"\xff\xff\xff"
    record[112:115] = b"\x00\xff\xff"
    with open(os.path.join(demo, "stage", "script", "num.csv"), "rb") as f:
        rows = [line.split(",")[0] for line in f.read().decode("cp932").splitlines()[1:] if line]
    struct.pack_into("<i", record, VARIABLES_OFFSET + 4 * rows.index("g_clear_flg"), 1)
    return bytes(record)


GALLERY = (0x2a, 0x38, 0x70)  # the CG page's bar under the mode buttons, at (300, 560)
REPLAY_BAR = (90, 42, 112)    # the same on the replay page
LOCKED = (96, 96, 96)         # a locked cell's plate


def case_replay(g):
    g.to_title()
    g.title_item(3)
    g.wait("the gallery", lambda: near(g.at(300, 560), GALLERY, 12), 10)
    time.sleep(1.0)  # the gallery takes clicks once its fade is over
    g.click(630, 570)
    g.move(750, 20)
    g.wait("the replay page", lambda: replay_page(g), 10)
    g.shot("replays")
    # The opening's scene, unlocked by the cleared story.
    g.click(80, 112)
    g.wait("the replayed harbour", lambda: near(g.at(*SKY), (48, 51, 95), 12), 15)
    g.typed()
    g.shot("replaying")
    # The bar's title button leads back to the gallery, on its replay page.
    g.bar_button(5)
    g.answer("Return", "the menu question")
    g.move(750, 20)
    g.wait("the gallery again", lambda: replay_page(g), 15)
    g.shot("back-in-the-gallery")
    time.sleep(1.0)
    # Leaving the gallery wakes the title, which waited for it all along.
    g.click(740, 570)
    g.wait("the title after the gallery", lambda: near(g.at(*TITLE_BAND), (42, 56, 112), 6), 15)
    g.close_and_confirm()
    g.files_whole()


def replay_page(g):
    """The replay page: its purple bar; the opening's scene open and the
    ending's, not yet reached, locked (the grey plate)."""
    bar, opening, ending = g.points((300, 560), (80, 112), (340, 112))
    return near(bar, REPLAY_BAR, 12) and near(ending, LOCKED, 8) and not near(opening, LOCKED, 20)


CASES = {"save_load": case_save_load, "settings": case_settings, "skip_auto": case_skip_auto, "close": case_close,
         "replay": case_replay}
PREPARE = {"replay": cleared_record}


def main():
    name, game, demo, out = sys.argv[1], sys.argv[2], os.path.abspath(sys.argv[3]), os.path.abspath(sys.argv[4])
    g = Game(game, demo, out, PREPARE[name](demo) if name in PREPARE else None)
    try:
        CASES[name](g)
    except Failure as e:
        print("FAIL:", e)
        try:
            g.shot("failed")
        except Exception:
            pass
        sys.exit(1)
    finally:
        g.stop()
    print("1 passed, 0 failed")


if __name__ == "__main__":
    main()
