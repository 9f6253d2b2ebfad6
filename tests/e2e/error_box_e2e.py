#!/usr/bin/env python3
"""The error box "No audio device detected." as the user meets it on the X server: the real
program, started with no sound server it can reach (or, for the microphone, with the rigs'
server, which has no input), is asked to speak or to listen; the box must show with its caption,
be drawn (its pixels on the X server hold its text, not one colour), and close on Return, after
which the program goes on. Each case starts a program of its own.

Usage: error_box_e2e.py PROGRAM
"""
import collections
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "desktop"))
from desktop_common import screen, wait_for  # noqa: E402

PROGRAM = sys.argv[1]
TITLE = "Lexovo Toy 1.0"
# Centres of the text field, the "Say text" button, the Morse field and "Exit" in the window's
# client area, from its fixed layout.
TEXT_FIELD = (218, 27)
SAY_TEXT = (496, 22)
MORSE_FIELD = (218, 149)
EXIT = (610, 144)


def run(*args, timeout=30):
    return subprocess.run(args, check=True, capture_output=True, text=True,
                          timeout=timeout).stdout


def windows_named(title):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                           capture_output=True, text=True, timeout=30).stdout
    return found.split()


def drawn_text(window):
    """Whether a window's pixels on the X server look like a drawn box with text: a background
    that is not black, and a good number of pixels of other colours (the icon, the text, the
    button). An unpainted window is black, or one colour."""
    width, height, pixel = screen(os.environ["DISPLAY"], window)
    colours = collections.Counter(pixel(x, y) for y in range(height) for x in range(width))
    background, count = colours.most_common(1)[0]
    others = width * height - count
    return background != (0, 0, 0) and others >= 200 and len(colours) >= 8


class ErrorBoxTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not os.environ.get("DISPLAY") or not os.environ.get("PULSE_SERVER"):
            if os.environ.get("LEXOVO_TEST_RIGS"):
                raise RuntimeError("DISPLAY or PULSE_SERVER is not set")
            raise unittest.SkipTest("run under scripts/with-test-rigs.sh")
        cls.tmp = tempfile.mkdtemp(prefix="lexovo-error-box-")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def start(self, sound_server):
        env = dict(os.environ, PULSE_SERVER=sound_server, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        env.pop("QT_QPA_PLATFORM", None)
        proc = subprocess.Popen([PROGRAM], cwd=self.tmp, env=env, stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        window = run("xdotool", "search", "--sync", "--onlyvisible", "--name",
                     f"^{TITLE}$").split()[0]
        geometry = dict(line.split("=") for line in
                        run("xdotool", "getwindowgeometry", "--shell", window).split())
        time.sleep(0.5)
        return proc, window, (int(geometry["X"]), int(geometry["Y"]))

    @staticmethod
    def click(origin, at, button="1"):
        run("xdotool", "mousemove", "--sync", str(origin[0] + at[0]), str(origin[1] + at[1]),
            "click", button)
        time.sleep(0.2)

    def say_text(self, origin):
        self.click(origin, TEXT_FIELD)
        run("xdotool", "type", "--delay", "30", "sos")
        self.click(origin, SAY_TEXT)

    def listen(self, origin):
        # The Morse field's context menu; its last entry is "Listen to the microphone…".
        self.click(origin, MORSE_FIELD, button="3")
        run("xdotool", "key", "Up")
        run("xdotool", "key", "Return")

    def test_no_audio_device_box_is_drawn_and_closes(self):
        no_server = "unix:" + os.path.join(self.tmp, "no sound server here")
        cases = [
            ("Say text, no sound server", no_server, self.say_text),
            ("Listen to the microphone, no sound server", no_server, self.listen),
            ("Listen to the microphone, a sound server without input",
             os.environ.get("PULSE_SERVER"), self.listen),
        ]
        for name, server, command in cases:
            with self.subTest(name):
                proc, window, origin = self.start(server)
                try:
                    self.check_box(proc, window, origin, command)
                finally:
                    if proc.poll() is None:
                        proc.kill()
                        proc.wait()

    def check_box(self, proc, window, origin, command):
        command(origin)
        boxes = wait_for(lambda: [w for w in windows_named(TITLE) if w != window], 20)
        self.assertEqual(len(boxes), 1, "the error box shows, titled as the program")
        box = boxes[0]
        self.assertTrue(wait_for(lambda: drawn_text(box), 10),
                        "the box is drawn with its text on the X server")
        # Still drawn a moment later: it is not a first frame the program then loses.
        time.sleep(1.0)
        self.assertTrue(drawn_text(box), "the box stays drawn")
        run("xdotool", "key", "Return")
        self.assertTrue(wait_for(lambda: windows_named(TITLE) == [window], 10),
                        "Return closes the box")
        # The window answers again: its Exit ends the program.
        self.click(origin, EXIT)
        self.assertEqual(proc.wait(timeout=10), 0)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
