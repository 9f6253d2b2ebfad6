#!/usr/bin/env python3
"""The real program on a Wayland desktop: Weston nested in the test X server, with a seat, so
that keys, the pointer and the clipboard work. The program runs natively on Wayland and through
XWayland; it is driven with xdotool on the outer X display (Weston forwards the input), and the
clipboard is read back as Wayland and X clients read it (wl-paste, and xclip on XWayland). In
both, a click on the title bar where Maximise would be, on the window and on a message box, must
leave the program running with its fields intact.

Weston's X11 backend takes the pointer's absolute position only when the X pointer enters its
window; every motion after that moves Weston's own pointer by the difference from the previous
X event. On a busy machine Weston's start-up can take the X pointer's position as the base for
those differences while its own pointer stays at (0, 0): the motions that follow then move it
from the wrong place, clamped at the output's edges, and the clicks land on the desktop's
background, so that the program receives no pointer event at all. So each click first leaves
Weston's window and enters it again at the point, which hands Weston the position.

Usage: wayland_e2e.py PROGRAM
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop_common import area_of, boxes, locate, screen, wait_for, xdotool  # noqa: E402

PROGRAM = sys.argv[1]
MAIN = "^Lexovo Toy 1.0$"
OUTPUT = (1200, 760)
BACKGROUND = (0x20, 0x40, 0x60)
# Centres of the fields and buttons in the window's client area, from its fixed layout.
TEXT_FIELD = (218, 27)
TRANSLATE_TEXT, SAY_TEXT, COPY_TEXT, ABOUT = (458, 22), (496, 22), (572, 22), (610, 22)
COPY_NATO = (572, 63)
EXIT = (610, 144)
CLIENT = (634, 165)
# Where Maximise would stand on a title bar, from the client area's top right corner: the
# second button from the right on the title bar Qt draws itself on Wayland and on Weston's own.
MAXIMISE_FROM_TOP_RIGHT = (-37, -15)


def require(tool):
    if shutil.which(tool) is None:
        if os.environ.get("LEXOVO_TEST_RIGS"):
            raise SystemExit(f"{tool} is not installed")
        print(f"skipped: {tool} is not installed")
        raise SystemExit(77)


class WestonSession:
    """A Weston compositor nested in the test X server, and its XWayland display."""

    def __init__(self):
        self.outer = os.environ["DISPLAY"]
        self.dir = tempfile.mkdtemp(prefix="lexovo-weston-")
        self.socket = f"lexovo-wayland-{os.getpid()}"
        config = os.path.join(self.dir, "weston.ini")
        with open(config, "w") as f:
            # No panel, and a plain background the windows are told apart from.
            f.write("[core]\nidle-time=0\n[shell]\npanel-position=none\n"
                    "background-color=0xff204060\n")
        self.log = os.path.join(self.dir, "weston.log")
        self.proc = subprocess.Popen(
            ["weston", f"--config={config}", "--backend=x11-backend.so", "--use-pixman",
             "--xwayland", f"--width={OUTPUT[0]}", f"--height={OUTPUT[1]}",
             f"--socket={self.socket}", f"--log={self.log}"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        runtime = os.environ["XDG_RUNTIME_DIR"]
        if not wait_for(lambda: os.path.exists(os.path.join(runtime, self.socket)), 15):
            self.close()
            raise RuntimeError("weston did not start: " + self.log_text())
        # Weston has mapped its own window once the desktop's background shows.
        wait_for(lambda: screen(self.outer)[2](OUTPUT[0] // 2, OUTPUT[1] // 2) == BACKGROUND, 15)
        # A point of the X screen beside Weston's window, for the pointer to leave it.
        width, height, _ = screen(self.outer)
        if width <= OUTPUT[0] and height <= OUTPUT[1]:
            self.close()
            raise RuntimeError(f"the X screen ({width}x{height}) leaves no room beside Weston")
        self.outside = ((OUTPUT[0] + width) // 2, (OUTPUT[1] + height) // 2)

    def log_text(self):
        try:
            with open(self.log) as f:
                return f.read()
        except OSError:
            return ""

    def xwayland_display(self):
        """XWayland's display, which takes the first free number."""
        def found():
            for line in self.log_text().splitlines():
                if "xserver listening on display" in line:
                    return line.rsplit(" ", 1)[-1]
            return None
        display = wait_for(found, 15)
        if not display:
            raise RuntimeError("no XWayland display in weston's log")
        return display

    def close(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        shutil.rmtree(self.dir, ignore_errors=True)


class WaylandTest(unittest.TestCase):
    def setUp(self):
        self.weston = WestonSession()
        self.addCleanup(self.weston.close)
        self.outer = self.weston.outer
        self.program = None

    def tearDown(self):
        if self.program:
            if self.program.poll() is None:
                self.program.kill()
                self.program.wait()
            self.stderr.close()

    def start(self, env):
        before = screen(self.outer)[2]
        self.stderr = tempfile.TemporaryFile(mode="w+")
        self.program = subprocess.Popen([PROGRAM], env=env, stdout=subprocess.DEVNULL,
                                        stderr=self.stderr, text=True)
        # The window shows where the compositor places it.
        def window():
            _, _, now = screen(self.outer)
            found = [b for b in boxes(lambda x, y: now(x, y) != before(x, y), OUTPUT)
                     if area_of(b) >= CLIENT[0] * CLIENT[1]]
            return found[0] if found else None
        box = wait_for(window, 20, step=0.3)
        self.assertTrue(box, "the window did not show: " + self.stderr_so_far())
        return box

    def protocol_log(self):
        self.stderr.seek(0)
        return self.stderr.read()

    def stderr_so_far(self):
        # The end of what the program wrote, where a fatal error stands.
        return "\n".join(self.protocol_log().splitlines()[-5:])

    def click(self, origin, point):
        # Out of Weston's window and in again at the point: the crossing gives Weston the
        # pointer's position, whatever it made of the motions before.
        xdotool(self.outer, "mousemove", *map(str, self.weston.outside), "sleep", "0.05",
                "mousemove", str(origin[0] + point[0]), str(origin[1] + point[1]),
                "click", "1")
        time.sleep(0.3)

    def wayland_clipboard(self):
        """The clipboard as a Wayland client reads it. wl-paste gets the selection once Weston
        gives the keyboard focus to its own surface, which takes it from the program for a
        moment."""
        env = dict(os.environ, WAYLAND_DISPLAY=self.weston.socket)
        env.pop("DISPLAY", None)
        return self.read(["wl-paste", "--no-newline"], env)

    def x_clipboard(self):
        """The clipboard as an X client of XWayland reads it: the CLIPBOARD selection, which
        Weston's window manager keeps in step with the Wayland one, whichever side set it."""
        return self.read(["xclip", "-o", "-selection", "clipboard"],
                         dict(os.environ, DISPLAY=self.weston.xwayland_display()))

    @staticmethod
    def read(command, env):
        try:
            result = subprocess.run(command, env=env, text=True, capture_output=True, timeout=5)
        except subprocess.TimeoutExpired:
            return None
        return result.stdout if result.returncode == 0 else None

    def assert_copied(self, origin, button, text):
        """One click on a copy button; the text reaches Wayland and X clients alike. Weston's
        window manager passes it between the two, so either may see it a moment later."""
        self.click(origin, button)
        for reader in (self.wayland_clipboard, self.x_clipboard):
            last = [None]

            def holds_text():
                last[0] = reader()
                return last[0] == text
            wait_for(holds_text, 10, step=0.3)
            self.assertEqual(last[0], text, f"the clipboard as read by {reader.__name__}")

    def assert_running(self, what):
        time.sleep(1.5)  # a compositor that ends the client does so at its next commit
        self.assertIsNone(self.program.poll(),
                          f"the program ended after {what}: " + self.stderr_so_far())

    def exercise(self, origin, message_box, box_button):
        """Type, translate, copy; maximise the window and a message box; exit."""
        right_top = (origin[0] + CLIENT[0], origin[1])
        maximise = (MAXIMISE_FROM_TOP_RIGHT[0], MAXIMISE_FROM_TOP_RIGHT[1])

        def field_picture():
            _, _, now = screen(self.outer)
            return [now(origin[0] + x, origin[1] + y) for y in range(19, 36, 2)
                    for x in range(14, 200, 2)]  # right of the caret in the empty field

        # The keyboard follows the click only once the compositor (and through XWayland its
        # window manager) has handed it over: keys typed before that reach nothing, so they
        # are typed again while the field shows no change.
        empty = field_picture()
        for _ in range(3):
            self.click(origin, TEXT_FIELD)
            time.sleep(0.5)
            xdotool(self.outer, "type", "--delay", "50", "--", "sos")
            if wait_for(lambda: field_picture() != empty, 3, step=0.3):
                break
        self.click(origin, TRANSLATE_TEXT)
        self.assert_copied(origin, COPY_TEXT, "sos")
        typed = field_picture()
        self.assertNotEqual(typed, empty)

        self.click(right_top, maximise)
        self.assert_running("Maximise on the window's title bar")
        # The fields kept their text, and the window its place and size.
        self.assert_copied(origin, COPY_NATO, "sierra oscar sierra ")
        self.assertTrue(wait_for(lambda: field_picture() == typed, 5, step=0.3),
                        "the text field changed after Maximise")

        # A message box: its Maximise, then OK.
        self.click(origin, box_button)
        box_right_top = message_box()
        self.click(box_right_top, maximise)
        self.assert_running("Maximise on a message box")
        xdotool(self.outer, "key", "Return")
        self.assert_running("closing a maximised message box")
        self.assert_copied(origin, COPY_TEXT, "sos")

        self.click(origin, EXIT)
        try:
            status = self.program.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.fail("Exit did not end the program")
        self.assertEqual(status, 0, self.stderr_so_far())

    def test_native_wayland(self):
        # No sound server: "Say text" fails, and its error box is the message box maximised.
        # The client's side of the protocol is logged to tell whose child the box is.
        env = dict(os.environ, QT_QPA_PLATFORM="wayland", WAYLAND_DISPLAY=self.weston.socket,
                   PULSE_SERVER="unix:/nonexistent/lexovo-wayland", WAYLAND_DEBUG="client")
        env.pop("DISPLAY", None)
        if "ASAN_OPTIONS" in env:
            # In the sanitizer build: Qt 6.4's Wayland plugin never frees the data of the copies
            # made (QWaylandClipboard keeps each QMimeData) nor some of the compositor's globals
            # it bound at start. Memory errors still fail this run; the program's own leaks are
            # checked under X.
            env["ASAN_OPTIONS"] += ":detect_leaks=0"
        box = self.start(env)
        # Qt's own title bar: a 3-pixel border around the client area and 30 pixels above it.
        origin = (box[0] + 3, box[1] + 30)
        self.assertEqual((box[2] - box[0] + 1, box[3] - box[1] + 1),
                         (CLIENT[0] + 6, CLIENT[1] + 33), "the window's size")

        # Take the screen with the window alone, open the box, and find what appeared.
        alone = screen(self.outer)[2]

        def about_box():
            def shown():
                _, _, now = screen(self.outer)
                found = sorted(boxes(lambda x, y: now(x, y) != alone(x, y), OUTPUT),
                               key=area_of)
                return found[-1] if found and area_of(found[-1]) > 150 * 80 else None
            box = wait_for(shown, 10, step=0.3)
            self.assertTrue(box, "the error box did not show")
            # The box is the window's dialog: its toplevel names the window's as its parent.
            self.assertRegex(self.protocol_log(), r"xdg_toplevel@\d+\.set_parent\(xdg_toplevel@\d+\)")
            return (box[2] + 1 - 3, box[1] + 30)

        self.exercise(origin, about_box, SAY_TEXT)

    def test_xwayland(self):
        xdisplay = self.weston.xwayland_display()
        env = dict(os.environ, QT_QPA_PLATFORM="xcb", DISPLAY=xdisplay)
        env.pop("WAYLAND_DISPLAY", None)
        self.start(env)

        def window(name):
            return xdotool(xdisplay, "search", "--sync", "--onlyvisible", "--name", name,
                           timeout=20).split()[0]

        def client_area(name):
            """Where a window's client area stands on the screen, and its size. Weston's window
            manager keeps no X position in step with the screen, so the window's own picture
            is looked for on the screen."""
            picture = screen(xdisplay, window(name))
            run_at = TEXT_FIELD if name == MAIN else (picture[0] // 2, 4)
            found = wait_for(lambda: locate(picture, screen(self.outer), run_at), 5, step=0.3)
            self.assertTrue(found, f"{name} not found on the screen")
            return found, picture[:2]

        origin, size = client_area(MAIN)
        self.assertEqual(size, CLIENT, "the window's size")

        def about_box():
            box_origin, box_size = client_area("^Information$")
            return (box_origin[0] + box_size[0], box_origin[1])

        self.exercise(origin, about_box, ABOUT)

if __name__ == "__main__":
    for tool in ("weston", "xdotool", "xwd", "wl-paste", "xclip"):
        require(tool)
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2)
