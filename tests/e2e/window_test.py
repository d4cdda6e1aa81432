#!/usr/bin/env python3
"""End to end: the game starts on a small install under Xvfb, shows its
800 x 600 client below the menu bar with the back buffer's picture, asks the
exit question on the window's close request (with the demo: through the
title's new game into the story), ends on OK and writes its data.

    window_test.py GAME ARC_TOOL OUT_DIR [INSTALL_INFO]

Without INSTALL_INFO it makes a small install of its own with ARC_TOOL; with
it (the demo's), the game starts on that install.
"""
import codecs
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xwin  # noqa: E402


def fail(msg):
    print("FAIL:", msg)
    sys.exit(1)


def no_box_reason(log_path, proc):
    """Tells a question that went to the log for want of a box from a game
    that never asked (hung, or ended)."""
    with open(log_path, "rb") as f:
        lines = f.read().decode("utf-8", "replace").splitlines()
    asked = [l for l in lines if "ゲームを終了します" in l or "no message box" in l]
    if asked:
        return "no exit question appeared: the game could not show a box and logged %r" % asked[-1]
    if proc.poll() is not None:
        return "no exit question appeared: the game ended with %d; its log ends %r" % (proc.returncode, lines[-3:])
    return "no exit question appeared and the log shows none: the game hangs; its log ends %r" % (lines[-3:],)


def make_install(tool, folder):
    os.makedirs(folder, exist_ok=True)
    files = {"num.csv": b"name,init,min,max\r\nflag,0,0,1\r\n", "name.csv": b"r,g,b,name\r\n255,0,0,A\r\n",
             "highlight.csv": b"a.bmp,a_mask.bmp\r\n", "iconlist.csv": b"no,name,file\r\n",
             "InstantChange.csv": b"a=1\r\n", "extra_cg.csv": b"count=0\r\n", "extra_bgm.csv": b"count=0\r\n",
             "extra_ext.csv": b"count=0\r\n", "extra_mem.csv": b"count=0\r\n", "start.txt": b"#", "x.bin": b"x"}
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    def pack(arc, *names):
        subprocess.check_call([tool, "pack", "--compress", os.path.join(folder, arc)] +
                              [os.path.join(folder, n) for n in names])
    pack("Script.arc", "num.csv", "name.csv", "highlight.csv", "iconlist.csv", "InstantChange.csv", "extra_cg.csv",
         "extra_bgm.csv", "extra_ext.csv", "extra_mem.csv", "start.txt")
    # A white logo: the title then keeps the white back buffer on screen.
    row = b"\xff" * (800 * 3)
    with open(os.path.join(folder, "brand_BG.bmp"), "wb") as f:
        f.write(b"BM" + (54 + len(row) * 600).to_bytes(4, "little") + bytes(4) + (54).to_bytes(4, "little"))
        f.write((40).to_bytes(4, "little") + (800).to_bytes(4, "little") + (600).to_bytes(4, "little"))
        f.write((1).to_bytes(2, "little") + (24).to_bytes(2, "little") + bytes(24))
        f.write(row * 600)
    pack("Pict.arc", "brand_BG.bmp")
    for arc in ("Bgm.arc", "Se.arc", "Voice.arc"):
        pack(arc, "x.bin")
    info = os.path.join(folder, "install.ini")
    with open(info, "w") as f:
        f.write("INSTALL_PATH=%s/\n" % folder)
        for key, arc in (("PICT_ARC", "Pict"), ("SCRIPT_ARC", "Script"), ("BGM_ARC", "Bgm"),
                         ("VOICE_ARC", "Voice"), ("SE_ARC", "Se")):
            f.write("%s=%s/%s.arc\n" % (key, folder, arc))
        f.write("INSTALL_TYPE=0\nMEDIA_TYPE=TEST\n")
    return info


def no_install_box(x, game, out, env, case, info_env, cwd):
    """Without install information the game shows its box, with no main
    window behind it, and ends with an error once it is answered."""
    env = dict(env)
    for k in ("TORVELUN_INSTALL_INFO", "XDG_CONFIG_HOME", "HOME"):
        env.pop(k, None)
    env.update(info_env)
    log_path = os.path.join(out, "noinstall-%s.log" % case)
    with open(log_path, "wb") as log:
        proc = subprocess.Popen([game], env=env, stderr=log, cwd=cwd)
    try:
        box = xwin.wait_window(x.display, u"『ぬるめら』", 15)
        if box is None:
            fail("%s: no box appeared; the game %s" % (case, "ended with %d" % proc.returncode
                                                       if proc.poll() is not None else "runs without one"))
        if xwin.geometry(x.display, box)[2:] == (800, 620):
            fail("%s: the game's window appeared instead of the box" % case)
        time.sleep(0.5)
        xwin.screenshot(x.display, box, os.path.join(out, "noinstall-%s.png" % case))
        xwin.press(x.display, box, "Return")
        try:
            rc = proc.wait(timeout=15)
        except subprocess.TimeoutExpired:
            fail("%s: the game did not end after OK" % case)
        if rc != 1:
            fail("%s: the game ended with %d after the box, not 1" % (case, rc))
        with open(log_path, "rb") as f:
            text = f.read().decode("utf-8", "replace")
        if "install information" not in text or "no message box" in text:
            fail("%s: the log does not tell the missing install alone: %r" % (case, text))
    finally:
        if proc.poll() is None:
            proc.kill()
            proc.wait()


def compound_text(raw):
    """The text of COMPOUND_TEXT bytes as Xlib writes Japanese: ASCII in GL,
    JIS X 0208 designated to G0 or G1 (used from GL or GR); None for any other
    designation."""
    out, i, g0, g1 = [], 0, "ascii", None
    while i < len(raw):
        if raw[i] == 0x1B:
            seq = {b"\x1b(B": ("g0", "ascii"), b"\x1b$(B": ("g0", "jis"), b"\x1b$B": ("g0", "jis"),
                   b"\x1b$)B": ("g1", "jis")}
            for k, (which, charset) in seq.items():
                if raw.startswith(k, i):
                    if which == "g0":
                        g0 = charset
                    else:
                        g1 = charset
                    i += len(k)
                    break
            else:
                return None
            continue
        high = raw[i] >= 0x80
        charset = g1 if high else g0
        if charset == "ascii":
            out.append(chr(raw[i]))
            i += 1
        elif charset == "jis" and i + 1 < len(raw):
            pair = bytes([raw[i] & 0x7F, raw[i + 1] & 0x7F])
            out.append((b"\x1b$B" + pair + b"\x1b(B").decode("iso2022_jp"))
            i += 2
        else:
            return None
    return "".join(out)


def wm_name_text(kind, raw):
    """WM_NAME's text read as its type says: UTF8_STRING, COMPOUND_TEXT, or a
    locale's encoding named as the type (Xlib's text style writes "UTF-8" in a
    UTF-8 locale). None for STRING (Latin-1, which cannot hold the title), an
    unknown type or bytes that are not of their type."""
    try:
        if kind == "UTF8_STRING":
            return raw.decode("utf-8")
        if kind == "COMPOUND_TEXT":
            return compound_text(raw)
        if kind and kind != "STRING":
            return raw.decode(codecs.lookup(kind).name)
    except (LookupError, UnicodeDecodeError, ValueError):
        pass
    return None


def main():
    game, tool, out = sys.argv[1], sys.argv[2], os.path.abspath(sys.argv[3])
    os.makedirs(out, exist_ok=True)
    story = len(sys.argv) > 4
    if story:
        install = os.path.abspath(sys.argv[4])
    else:
        install = make_install(tool, os.path.join(out, "install"))
    install_dir = None
    with open(install, encoding="utf-8") as f:
        for line in f:
            if line.startswith("INSTALL_PATH="):
                install_dir = line.split("=", 1)[1].strip().rstrip("/")
    x = xwin.Xvfb()
    proc = None
    try:
        # The dummy sound driver: the run needs no sound device and plays
        # nothing on one.
        env = dict(os.environ, DISPLAY=x.name, TORVELUN_INSTALL_INFO=install, XDG_RUNTIME_DIR=out,
                   LANG="C.UTF-8", SDL_AUDIODRIVER="dummy")
        env.pop("LC_ALL", None)
        env.pop("LC_CTYPE", None)
        env.pop("SDL_VIDEODRIVER", None)
        if not story:
            no_install_box(x, game, out, env, "missing-file",
                           {"TORVELUN_INSTALL_INFO": os.path.join(out, "none.ini")}, out)
            # Without HOME the home folder comes from the password database,
            # never from the current folder, whatever that folder holds.
            import pwd
            home = pwd.getpwuid(os.getuid()).pw_dir
            if not os.path.exists(os.path.join(home, ".config/torvelun/install.ini")):
                here = os.path.join(out, "here")
                os.makedirs(os.path.join(here, ".config/torvelun"), exist_ok=True)
                with open(install, "rb") as src, \
                        open(os.path.join(here, ".config/torvelun/install.ini"), "wb") as dst:
                    dst.write(src.read())
                no_install_box(x, game, out, env, "no-home", {}, here)
        log = open(os.path.join(out, "game.log"), "wb")
        proc = subprocess.Popen([game], env=env, stderr=log, cwd=out)
        w = xwin.wait_window(x.display, u"『ぬるめら』")
        if w is None:
            fail("the window did not appear")
        time.sleep(1.0)
        # Window lists read either title property; neither may be mojibake.
        title = u"『ぬるめら』"
        kind, raw = xwin.text_property(x.display, w, "_NET_WM_NAME")
        if kind != "UTF8_STRING" or raw.decode("utf-8", "replace") != title:
            fail("_NET_WM_NAME is %s %r" % (kind, raw))
        kind, raw = xwin.text_property(x.display, w, "WM_NAME")
        if wm_name_text(kind, raw) != title:
            fail("WM_NAME is %s %r, not the title in the locale's encoding" % (kind, raw))
        start_x, start_y, width, height = xwin.geometry(x.display, w)
        if (width, height) != (800, 620):
            fail("window is %dx%d, expected an 800x600 client below a 20-row bar" % (width, height))
        if start_x != (1280 - 800) // 2:
            fail("the window starts at x %d, not centred" % start_x)
        def colours_of(data, W):
            return {xwin.pixel(data, W, px, py) for px in range(0, 800, 37) for py in range(20, 620, 31)}
        if story:
            # Enter skips the logo; the title fades in with its menu bands (a
            # loaded machine starts slowly: wait for it).
            xwin.press(x.display, w, "Return")
            end = time.time() + 15
            while True:
                time.sleep(0.5)
                data, W, H = xwin.screenshot(x.display, w, os.path.join(out, "title.png"))
                if len(colours_of(data, W)) >= 20 or time.time() > end:
                    break
            if len(colours_of(data, W)) < 20:
                fail("the client shows %d colours, expected the title" % len(colours_of(data, W)))
            time.sleep(1.0)
            data, W, H = xwin.screenshot(x.display, w, os.path.join(out, "title.png"))
            title_band = xwin.pixel(data, W, 100, 20 + 280)
            # Enter selects new game, the second Enter starts it.
            xwin.press(x.display, w, "Return")
            time.sleep(0.5)
            xwin.press(x.display, w, "Return")
            end = time.time() + 15
            while True:
                time.sleep(0.5)
                data, W, H = xwin.screenshot(x.display, w, os.path.join(out, "window.png"))
                started = len(colours_of(data, W)) >= 20 and xwin.pixel(data, W, 100, 20 + 280) != title_band
                if started or time.time() > end:
                    break
            if len(colours_of(data, W)) < 20:
                fail("the client shows %d colours, expected the story's first scene" % len(colours_of(data, W)))
            if xwin.pixel(data, W, 100, 20 + 280) == title_band:
                fail("the title's menu band is still there after new game")
        else:
            # The title's logo is white, as the back buffer it fades from (a
            # fade between two whites may round one lower); a loaded machine
            # draws the first picture late.
            corners = ((1, 21), (400, 300), (798, 618))
            end = time.time() + 15
            while True:
                data, W, H = xwin.screenshot(x.display, w, os.path.join(out, "window.png"))
                if all(min(xwin.pixel(data, W, px, py)) >= 254 for px, py in corners) or time.time() > end:
                    break
                time.sleep(0.3)
            for (px, py) in corners:
                if min(xwin.pixel(data, W, px, py)) < 254:
                    fail("client pixel %d,%d is %r, expected the white back buffer" %
                         (px, py, xwin.pixel(data, W, px, py)))
        bar = xwin.pixel(data, W, 400, 5)
        if bar == (0, 0, 0):
            fail("the menu bar was not drawn")
        dark = sum(1 for i in range(0, 200) if xwin.pixel(data, W, i, 10)[0] < 80)
        if dark == 0:
            fail("the menu bar shows no text")
        # F4: full screen letterboxes the picture with its aspect kept, and
        # the second F4 brings the window back.
        def geometry_becomes(size):
            end = time.time() + 10
            while xwin.geometry(x.display, w)[2:] != size and time.time() < end:
                time.sleep(0.1)
            time.sleep(0.5)  # the picture drawn at the new size
            return xwin.geometry(x.display, w)

        xwin.press(x.display, w, "F4")
        sx, sy, fw, fh = geometry_becomes((1280, 1024))
        if (sx, sy, fw, fh) != (0, 0, 1280, 1024):
            fail("full screen covers %r, expected the whole 1280x1024 screen" % ((sx, sy, fw, fh),))

        def letterboxed(data, W):
            bars = xwin.pixel(data, W, 640, 10) == (0, 0, 0) and xwin.pixel(data, W, 640, 1013) == (0, 0, 0)
            if story:
                return bars and xwin.pixel(data, W, 640, 40) != (0, 0, 0)
            return bars and min(xwin.pixel(data, W, 5, 512)) >= 254 and min(xwin.pixel(data, W, 640, 40)) >= 254

        # A loaded machine may show the window's last picture, unscaled, for
        # a while before the first one at the new size.
        end = time.time() + 10
        while True:
            data, W, H = xwin.screenshot(x.display, w, os.path.join(out, "fullscreen.png"))
            if letterboxed(data, W) or time.time() > end:
                break
            time.sleep(0.2)
        if xwin.pixel(data, W, 640, 10) != (0, 0, 0) or xwin.pixel(data, W, 640, 1013) != (0, 0, 0):
            fail("no letterbox bars above and below the picture")
        if not story and (min(xwin.pixel(data, W, 5, 512)) < 254 or
                          min(xwin.pixel(data, W, 640, 40)) < 254):
            fail("the picture does not fill the screen's width at its own aspect")
        if story and xwin.pixel(data, W, 640, 40) == (0, 0, 0):
            fail("the picture does not start below the top bar")
        # The pointer over the band above the picture shows the menu bar once
        # and keeps it until it goes back down into the picture.
        log_path = os.path.join(out, "game.log")
        xwin.move(x.display, 640, 500)
        time.sleep(0.3)
        before = open(log_path, "rb").read().count(b"menu on")
        for i in range(8):
            xwin.move(x.display, 300 + 60 * i, 4 + 3 * i)
            time.sleep(0.1)
        # Once the game has shown it, a while for any toggle that would follow.
        end = time.time() + 10
        while open(log_path, "rb").read().count(b"menu on") == before and time.time() < end:
            time.sleep(0.1)
        time.sleep(1.0)
        lines = open(log_path, "rb").read().split(b"\n")
        ons = sum(1 for l in lines if l.strip() == b"menu on") - before
        last_on = max((i for i, l in enumerate(lines) if l.strip() == b"menu on"), default=-1)
        if ons != 1 or any(l.strip() == b"menu off" for l in lines[last_on + 1:]):
            fail("moves over the top band toggled the menu bar (%d times on)" % ons)
        xwin.press(x.display, w, "F4")
        back = geometry_becomes((800, 620))
        if back[2:] != (800, 620):
            fail("the second F4 did not bring the window back")
        if back[:2] != (start_x, start_y):
            fail("the window came back at %r, not where it started, %r" % (back[:2], (start_x, start_y)))
        # A quick Alt+Enter, Return let go just before Alt: full screen and back.
        xwin.chord(x.display, w, "Alt_L", "Return")
        if geometry_becomes((1280, 1024))[2:] != (1280, 1024):
            fail("a quick Alt+Enter did not switch to full screen")
        xwin.chord(x.display, w, "Alt_L", "Return")
        if geometry_becomes((800, 620)) != (start_x, start_y, 800, 620):
            fail("a quick Alt+Enter did not bring the window back where it started")
        xwin.close_request(x.display, w)
        box = xwin.wait_window(x.display, None, 10, exclude=(w.id,))
        if box is None:
            fail(no_box_reason(os.path.join(out, "game.log"), proc))
        xwin.screenshot(x.display, box, os.path.join(out, "question.png"))
        xwin.press(x.display, box, "Return")
        try:
            rc = proc.wait(timeout=15)
        except subprocess.TimeoutExpired:
            fail("the game did not end after OK")
        if rc != 0:
            fail("the game ended with %d" % rc)
        sysdir = os.path.join(install_dir, "sys")
        if os.path.getsize(os.path.join(sysdir, "system.dat")) != 27000:
            fail("sys/system.dat was not written")
        with open(os.path.join(sysdir, "setting.ini"), "rb") as f:
            if f.read() != "ムービーの読み飛ばし=OFF\r\n".encode("cp932"):
                fail("sys/setting.ini is not the default")
        print("1 passed, 0 failed")
    finally:
        if proc and proc.poll() is None:
            proc.kill()
            proc.wait()
        x.stop()


if __name__ == "__main__":
    main()
