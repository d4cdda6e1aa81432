#!/usr/bin/env python3
"""Drives the game's real window under Xvfb for the end-to-end tests.

Starts its own Xvfb on a display it picks and stops it by its process id, starts
the program, finds its window, and offers the steps the tests need: the
window's geometry, a screenshot as PNG, the window manager's close request,
and key presses (to answer a message box).
"""
import os
import select
import signal
import struct
import subprocess
import sys
import time
import zlib

from Xlib import X, XK, display, protocol
from Xlib.ext import xtest


class Xvfb:
    def __init__(self, width=1280, height=1024):
        # Xvfb picks a free display itself and names it once it listens: runs
        # started at the same time never share one.
        self.proc = None
        for _ in range(3):
            rfd, wfd = os.pipe()
            self.proc = subprocess.Popen(["Xvfb", "-displayfd", str(wfd), "-screen", "0",
                                          "%dx%dx24" % (width, height), "-nolisten", "tcp"],
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                         pass_fds=(wfd,))
            os.close(wfd)
            number = b""
            end = time.time() + 10
            while not number.endswith(b"\n") and time.time() < end:
                ready, _, _ = select.select([rfd], [], [], 0.5)
                if ready:
                    part = os.read(rfd, 16)
                    if not part:
                        break
                    number += part
            os.close(rfd)
            try:
                self.name = ":%d" % int(number)
                self.display = display.Display(self.name)
                return
            except Exception:
                self.stop()
        raise RuntimeError("no Xvfb display could be started")

    def stop(self):
        if self.proc:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
            self.proc = None


def name_of(d, w):
    """The window's title: _NET_WM_NAME (UTF-8) or else WM_NAME."""
    try:
        prop = w.get_full_property(d.intern_atom("_NET_WM_NAME"), d.intern_atom("UTF8_STRING"))
        if prop and prop.value:
            v = prop.value
            return v.decode("utf-8", "replace") if isinstance(v, bytes) else str(v)
        v = w.get_wm_name()
        if isinstance(v, bytes):
            v = v.decode("latin-1")
        return v or ""
    except Exception:
        return ""


def windows(d):
    """The viewable top-level windows (Xvfb has no window manager)."""
    out = []
    for w in d.screen().root.query_tree().children:
        try:
            if w.get_attributes().map_state == X.IsViewable:
                out.append(w)
        except Exception:
            pass
    return out


def wait_window(d, title=None, timeout=15.0, exclude=()):
    end = time.time() + timeout
    while time.time() < end:
        for w in windows(d):
            if w.id in exclude:
                continue
            if title is None or name_of(d, w) == title:
                return w
        time.sleep(0.05)
    return None


def geometry(d, w):
    g = w.get_geometry()
    pos = w.translate_coords(d.screen().root, 0, 0)
    return (-pos.x, -pos.y, g.width, g.height)


def screenshot(d, w, path):
    g = w.get_geometry()
    img = w.get_image(0, 0, g.width, g.height, X.ZPixmap, 0xFFFFFFFF)
    data = img.data
    # Each row is its filter byte and the pixels' red, green and blue; the
    # channels are moved by slices, as a pixel-by-pixel loop takes a second of
    # CPU per picture, which the tests' polling would spend over and over.
    stride = g.width * 4
    rows = []
    for y in range(g.height):
        line = data[y * stride:(y + 1) * stride]
        row = bytearray(1 + 3 * g.width)
        row[1::3] = line[2::4]
        row[2::3] = line[1::4]
        row[3::3] = line[0::4]
        rows.append(row)
    raw = b"".join(rows)
    def chunk(kind, body):
        c = struct.pack(">I", len(body)) + kind + body
        return c + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", g.width, g.height, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 1)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)
    return data, g.width, g.height


def pixel(data, width, x, y):
    o = (y * width + x) * 4
    return (data[o + 2], data[o + 1], data[o])


def close_request(d, w):
    protocols = d.intern_atom("WM_PROTOCOLS")
    delete = d.intern_atom("WM_DELETE_WINDOW")
    ev = protocol.event.ClientMessage(window=w, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0]))
    w.send_event(ev)
    d.flush()


def press(d, w, keysym_name):
    w.set_input_focus(X.RevertToParent, X.CurrentTime)
    d.sync()
    code = d.keysym_to_keycode(XK.string_to_keysym(keysym_name))
    xtest.fake_input(d, X.KeyPress, code)
    xtest.fake_input(d, X.KeyRelease, code)
    d.sync()


def move(d, x, y):
    xtest.fake_input(d, X.MotionNotify, x=x, y=y)
    d.sync()


def text_property(d, w, name):
    """The property's type name and raw bytes, or (None, b"")."""
    prop = w.get_full_property(d.intern_atom(name), X.AnyPropertyType)
    if not prop:
        return None, b""
    v = prop.value
    return d.get_atom_name(prop.property_type), (v if isinstance(v, bytes) else bytes(v))


def click(d, x, y, button=1):
    xtest.fake_input(d, X.MotionNotify, x=x, y=y)
    xtest.fake_input(d, X.ButtonPress, button)
    xtest.fake_input(d, X.ButtonRelease, button)
    d.sync()


def key(d, w, keysym_name, down):
    """Holds a key down or lets it go."""
    w.set_input_focus(X.RevertToParent, X.CurrentTime)
    code = d.keysym_to_keycode(XK.string_to_keysym(keysym_name))
    xtest.fake_input(d, X.KeyPress if down else X.KeyRelease, code)
    d.sync()


def region(d, w, x, y, width, height):
    """The window's pixels in a rectangle, as rows of (r, g, b)."""
    img = w.get_image(x, y, width, height, X.ZPixmap, 0xFFFFFFFF)
    data = img.data
    return [[(data[o + 2], data[o + 1], data[o]) for o in range(r * width * 4, (r + 1) * width * 4, 4)]
            for r in range(height)]


def sample(d, w, points):
    """The window's pixels at a few points, one small request each."""
    out = []
    for (px, py) in points:
        data = w.get_image(px, py, 1, 1, X.ZPixmap, 0xFFFFFFFF).data
        out.append((data[2], data[1], data[0]))
    return out


def sample_together(d, w, points):
    """The window's pixels at a few points in one request over the rectangle
    that holds them: the server answers it between two of the program's
    updates, so the points come from one and the same picture."""
    left, top = min(x for x, _ in points), min(y for _, y in points)
    width = max(x for x, _ in points) - left + 1
    height = max(y for _, y in points) - top + 1
    data = w.get_image(left, top, width, height, X.ZPixmap, 0xFFFFFFFF).data
    out = []
    for (px, py) in points:
        o = ((py - top) * width + (px - left)) * 4
        out.append((data[o + 2], data[o + 1], data[o]))
    return out


def wheel(d, x, y, up):
    """One notch of the wheel over a point: away from the player when up."""
    button = 4 if up else 5
    xtest.fake_input(d, X.MotionNotify, x=x, y=y)
    xtest.fake_input(d, X.ButtonPress, button)
    xtest.fake_input(d, X.ButtonRelease, button)
    d.sync()


def button(d, x, y, down, number=1):
    """Holds a button down at a point or lets it go there (a drag)."""
    xtest.fake_input(d, X.MotionNotify, x=x, y=y)
    xtest.fake_input(d, X.ButtonPress if down else X.ButtonRelease, number)
    d.sync()


def chord(d, w, held, key_name):
    """A key pressed and let go while another is held, all four events sent at
    once, as a quick hand does it: the key is let go before the held one."""
    w.set_input_focus(X.RevertToParent, X.CurrentTime)
    d.sync()
    hold = d.keysym_to_keycode(XK.string_to_keysym(held))
    code = d.keysym_to_keycode(XK.string_to_keysym(key_name))
    xtest.fake_input(d, X.KeyPress, hold)
    xtest.fake_input(d, X.KeyPress, code)
    xtest.fake_input(d, X.KeyRelease, code)
    xtest.fake_input(d, X.KeyRelease, hold)
    d.sync()
