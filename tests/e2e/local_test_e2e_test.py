#!/usr/bin/python3
"""Local test mode end to end, each side a real client window on an Xvfb server of its own,
driven by real X pointer events (the XTest extension): one window's local test panel starts the
dedicated server with a bot, the other's connects to it, deploys an animal by dragging it onto
the board and plays the match to its result and back to the menu. The backend stand-in only
answers the menus; the match itself asks no backend.

Usage: local_test_e2e_test.py ZOOVANTA STANDIN
"""
import ctypes
import os
import select
import socket
import subprocess
import sys
import tempfile
import time
import unittest

from hosting_e2e_test import ANON, Process

ZOOVANTA = STANDIN = None

SCREEN_W, SCREEN_H = 600, 1000
# The window's portrait reference size, as the client fits it to the screen and centres it.
REFERENCE_W, REFERENCE_H = 1080, 1920


def window_rect():
    scale = min(1.0, 0.9 * SCREEN_W / REFERENCE_W, 0.9 * SCREEN_H / REFERENCE_H)
    w, h = round(REFERENCE_W * scale), round(REFERENCE_H * scale)
    return (SCREEN_W - w) // 2, (SCREEN_H - h) // 2, w, h


# The local test panel's controls, in window pixels (the debug GUI does not scale).
BOT_SWITCH = (27, 67)
SERVER_BUTTON_WITH_BOT_ROW = (160, 118)
CLIENT_BUTTON = (160, 129)
PANEL_BUTTON_COLOUR = (34, 69, 109)
# The match screen, in fractions of the window: the merge grid's first row of slots and the
# middle cell of the local player's second row.
SLOTS = [(0.2, 0.826), (0.4, 0.826), (0.6, 0.826), (0.8, 0.826)]
OWN_CELL = (0.5, 0.617)


class XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte)),
                ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
                ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


class Screen:
    """One Xvfb server, its pointer driven as a person's would be and its pixels read back."""

    x11 = ctypes.CDLL("libX11.so.6")
    xtest = ctypes.CDLL("libXtst.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    x11.XDefaultRootWindow.restype = ctypes.c_ulong
    x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    x11.XGetImage.restype = ctypes.POINTER(XImage)
    x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                              ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    xtest.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                           ctypes.c_int, ctypes.c_ulong]
    xtest.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                           ctypes.c_ulong]

    def __init__(self):
        read, write = os.pipe()
        self.server = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", f"{SCREEN_W}x{SCREEN_H}x24",
             "-nolisten", "tcp", "-noreset"], pass_fds=(write,), stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as numbers:
            # The server writes its number once it accepts connections.
            ready, _, _ = select.select([numbers], [], [], 30)
            if not ready:
                self.server.kill()
                self.server.wait()
                raise AssertionError("Xvfb did not report its display within 30 s")
            self.name = ":" + numbers.readline().strip()
        self.display = self.x11.XOpenDisplay(self.name.encode())
        if not self.display:
            raise AssertionError(f"cannot open the X display {self.name}")
        self.left, self.top, self.width, self.height = window_rect()

    def close(self):
        self.x11.XCloseDisplay(self.display)
        self.server.terminate()
        try:
            self.server.wait(timeout=15)
        except subprocess.TimeoutExpired:
            self.server.kill()
            self.server.wait(timeout=15)

    def _move(self, x, y):
        self.xtest.XTestFakeMotionEvent(self.display, -1, int(x), int(y), 0)
        self.x11.XFlush(self.display)

    def _button(self, down):
        self.xtest.XTestFakeButtonEvent(self.display, 1, 1 if down else 0, 0)
        self.x11.XFlush(self.display)

    def at(self, window_point):
        return self.left + window_point[0], self.top + window_point[1]

    def at_fraction(self, fraction):
        return self.left + fraction[0] * self.width, self.top + fraction[1] * self.height

    def click(self, point):
        self._move(*point)
        time.sleep(0.3)
        self._button(True)
        time.sleep(0.3)
        self._button(False)
        time.sleep(0.3)

    def drag(self, start, end, steps=8):
        self._move(*start)
        time.sleep(0.2)
        self._button(True)
        time.sleep(0.2)
        for i in range(1, steps + 1):
            self._move(start[0] + (end[0] - start[0]) * i / steps,
                       start[1] + (end[1] - start[1]) * i / steps)
            time.sleep(0.05)
        time.sleep(0.2)
        self._button(False)
        time.sleep(0.3)

    def pixel(self, point):
        x, y = int(point[0]), int(point[1])
        image = self.x11.XGetImage(self.display, self.x11.XDefaultRootWindow(self.display),
                                   x, y, 1, 1, 0xFFFFFFFF, 2)  # ZPixmap
        if not image:
            return None
        b, g, r = image.contents.data[0], image.contents.data[1], image.contents.data[2]
        return r, g, b

    def wait_for_pixel(self, point, colour, timeout=60, tolerance=12):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            seen = self.pixel(point)
            if seen and all(abs(a - b) <= tolerance for a, b in zip(seen, colour)):
                return
            time.sleep(0.2)
        raise AssertionError(f"{point} on {self.name} never showed {colour}; last {seen}")


class LocalTestEndToEnd(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="zoo-local-test-")
        self.children = []
        self.screens = []
        # The menus' own calls go to the stand-in, never outside.
        self.standin = self.child([STANDIN])
        self.base = self.standin.wait_for(r"(http://127\.0\.0\.1:\d+)").group(1)
        # The sandbox's server and client meet on a port that is free now, not the authored
        # one, which anything else on the machine may hold.
        with socket.socket() as probe:
            probe.bind(("127.0.0.1", 0))
            self.port = str(probe.getsockname()[1])

    def tearDown(self):
        for process in reversed(self.children):
            process.stop()
        for screen in self.screens:
            screen.close()

    def child(self, args, env=None):
        process = Process(args, env=env)
        self.children.append(process)
        return process

    def client_window(self, name, player_id):
        screen = Screen()
        self.screens.append(screen)
        env = {k: v for k, v in os.environ.items()
               if k not in ("key", "SUPABASE_SERVICE_ROLE_KEY", "SUPABASE_KEY", "DISPLAY",
                            "internal_port")}
        env.update({
            "DISPLAY": screen.name, "LOCAL_TEST": "true", "LOCAL_PLAYER_ID": player_id,
            "INTERNAL_PORT": self.port, "BIND_ADDRESS": "127.0.0.1",
            "SDL_RENDER_DRIVER": "software", "SDL_AUDIODRIVER": "dummy",
            "SUPABASE_URL": self.base, "SUPABASE_ANON_KEY": ANON,
            "ZOOVANTA_PREFERENCES": os.path.join(self.folder, name + "-preferences.json"),
            "ZOOVANTA_CLIENT_SETTINGS": os.path.join(self.folder, "no-settings.json"),
            # The X libraries a window loads keep allocations for the life of the process.
            "ASAN_OPTIONS": (os.environ.get("ASAN_OPTIONS", "") + ":detect_leaks=0").lstrip(":"),
        })
        return screen, self.child([ZOOVANTA], env=env)

    def test_the_panels_start_a_server_with_a_bot_and_a_client_plays_it_to_the_menu(self):
        host_screen, host = self.client_window("host", "local_host")
        host_screen.wait_for_pixel(host_screen.at(CLIENT_BUTTON), PANEL_BUTTON_COLOUR)
        host_screen.click(host_screen.at(BOT_SWITCH))
        # The bot type row comes in, and the server button moves down under it.
        host_screen.wait_for_pixel(host_screen.at(SERVER_BUTTON_WITH_BOT_ROW),
                                   PANEL_BUTTON_COLOUR)
        host_screen.click(host_screen.at(SERVER_BUTTON_WITH_BOT_ROW))
        host.wait_for(r"\[ZoovantaNetworkManager\] Server started")

        player_screen, player = self.client_window("player", "tester")
        player_screen.wait_for_pixel(player_screen.at(CLIENT_BUTTON), PANEL_BUTTON_COLOUR)
        player_screen.click(player_screen.at(CLIENT_BUTTON))
        player.wait_for(r"Authentication Success")
        host.wait_for(r"\[MatchManager\] Both players authenticated")
        host.wait_for(r"player0=local_tester, player1=bot_sheepCapybara")

        # Free animals arrive from the start on: drag from the slots onto an own free cell
        # until the server has a unit of the player there.
        deployed = r"Team: 0\) REGISTERED occupancy at \(2, 1\)"
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            if any("Team: 0) REGISTERED occupancy at (2, 1)" in line for line in host.lines):
                break
            for slot in SLOTS:
                player_screen.drag(player_screen.at_fraction(slot),
                                   player_screen.at_fraction(OWN_CELL))
            time.sleep(1.0)
        host.wait_for(deployed, timeout=1)

        # A player who does little more loses to the bot: the result, then the menu again with
        # the panel on it.
        host.wait_for(r"Winner: bot_sheepCapybara, Loser: local_tester", timeout=240)
        player.wait_for(r"Returning to offline scene: 'MainMenu'", timeout=60)
        player.wait_for(r"IsReturningFromGame: True")
        player_screen.wait_for_pixel(player_screen.at(CLIENT_BUTTON), PANEL_BUTTON_COLOUR)
        # The server's own window keeps its menu without the panel, since its server runs.
        self.assertNotEqual(host_screen.pixel(host_screen.at(CLIENT_BUTTON)), PANEL_BUTTON_COLOUR)
        self.assertEqual(player.stop(), 0)
        self.assertEqual(host.stop(), 0)


if __name__ == "__main__":
    ZOOVANTA, STANDIN = sys.argv[1:3]
    del sys.argv[1:3]
    unittest.main(verbosity=2)
