#!/usr/bin/env python3
"""Leak check of the real program, built with AddressSanitizer: a scripted session that goes
through the commands' failure paths (no sound server, no text editor), where an error box
interrupts a command, and then ends through the Exit button. LeakSanitizer runs when the
program ends; any leak or sanitizer report fails the session and is printed.

The window layout (button and field positions) comes from program_e2e.py, which drives the
same window through its ordinary paths.

Usage: LeakCheck.py PROGRAM STANDIN_EDITOR
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

from program_e2e import BUTTON_X, BUTTON_Y, FIELD_X, FIELD_Y, ROWS, TITLE, copy_program

PROGRAM = sys.argv[1]
STEP_TIMEOUT = 30  # seconds for any one step: a program that died must not hang the test


def run(*args):
    return subprocess.run(args, check=True, capture_output=True, text=True,
                          timeout=STEP_TIMEOUT).stdout


def visible_windows(title):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                           capture_output=True, text=True, timeout=STEP_TIMEOUT).stdout
    return found.split()


class Session:
    """One run of the program in a folder of its own, its error output kept in a file."""

    def __init__(self, test, **env_changes):
        self.test = test
        self.tmp = tempfile.mkdtemp(prefix="lexovo-leak-")
        test.addCleanup(shutil.rmtree, self.tmp, ignore_errors=True)
        self.program = copy_program(self.tmp)
        self.errors_path = os.path.join(self.tmp, "stderr.txt")
        env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8", **env_changes)
        # Whole allocation stacks, also through the system's libraries (built without frame
        # pointers), so that a report says where a leak comes from.
        env["ASAN_OPTIONS"] = ":".join(filter(None, [env.get("ASAN_OPTIONS"),
                                                     "fast_unwind_on_malloc=0"]))
        env.pop("QT_QPA_PLATFORM", None)
        self.errors = open(self.errors_path, "w")
        self.proc = subprocess.Popen([self.program], cwd=self.tmp, env=env,
                                     stdout=subprocess.DEVNULL, stderr=self.errors)
        test.addCleanup(self.kill)
        deadline = time.monotonic() + STEP_TIMEOUT
        while not visible_windows(TITLE):
            test.assertIsNone(self.proc.poll(), self.report("the program ended at start"))
            test.assertLess(time.monotonic(), deadline, "the window did not appear")
            time.sleep(0.1)
        self.window = visible_windows(TITLE)[0]
        geometry = dict(line.split("=") for line in
                        run("xdotool", "getwindowgeometry", "--shell", self.window).split())
        self.origin = (int(geometry["X"]), int(geometry["Y"]))
        time.sleep(0.5)

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.errors.close()

    def report(self, what):
        self.errors.flush()
        with open(self.errors_path) as f:
            return f"{what}; the program's error output:\n{f.read()}"

    def click(self, row, button):
        x, y = BUTTON_X[ROWS[row].index(button)], BUTTON_Y[row]
        run("xdotool", "mousemove", "--sync", str(self.origin[0] + x), str(self.origin[1] + y),
            "click", "1")
        time.sleep(0.2)

    def type_into(self, row, text):
        run("xdotool", "mousemove", "--sync", str(self.origin[0] + FIELD_X),
            str(self.origin[1] + FIELD_Y[row]), "click", "1")
        run("xdotool", "type", "--delay", "30", text)
        time.sleep(0.2)

    def dismiss_error_box(self):
        """Waits for the error box (a second window with the program's title) and presses OK."""
        deadline = time.monotonic() + STEP_TIMEOUT
        while True:
            boxes = [w for w in visible_windows(TITLE) if w != self.window]
            if boxes:
                break
            self.test.assertIsNone(self.proc.poll(), self.report("the program ended"))
            self.test.assertLess(time.monotonic(), deadline, self.report("no error box"))
            time.sleep(0.1)
        run("xdotool", "windowfocus", "--sync", boxes[0])
        run("xdotool", "key", "Return")
        deadline = time.monotonic() + STEP_TIMEOUT
        while boxes[0] in visible_windows(TITLE):
            self.test.assertLess(time.monotonic(), deadline, "the error box stayed open")
            time.sleep(0.1)

    def exit_cleanly(self):
        self.click("morse", "exit")
        try:
            code = self.proc.wait(timeout=STEP_TIMEOUT)
        except subprocess.TimeoutExpired:
            self.test.fail(self.report("the program did not end after Exit"))
        output = self.report(f"exit status {code}")
        self.test.assertEqual(code, 0, output)
        for marker in ("ERROR: LeakSanitizer", "ERROR: AddressSanitizer", "runtime error:"):
            self.test.assertNotIn(marker, output, output)


class LeakCheck(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not os.environ.get("DISPLAY"):
            if os.environ.get("LEXOVO_TEST_RIGS"):
                raise RuntimeError("DISPLAY is not set")
            raise unittest.SkipTest("DISPLAY is not set: run under scripts/with-test-rigs.sh")

    def test_failing_commands_leave_no_leak(self):
        # No sound server, and no text editor registered for plain text.
        empty = tempfile.mkdtemp(prefix="lexovo-leak-xdg-")
        self.addCleanup(shutil.rmtree, empty, ignore_errors=True)
        session = Session(self, PULSE_SERVER="unix:/nonexistent/pulse/native",
                          XDG_DATA_HOME=empty, XDG_DATA_DIRS=empty, XDG_CONFIG_HOME=empty,
                          XDG_CONFIG_DIRS=empty)
        session.type_into("text", "e")
        session.click("text", "translate")
        session.click("text", "say")
        session.dismiss_error_box()
        # The window is still usable: the next commands run, and fail again the same way.
        session.click("morse", "play")
        session.click("morse", "translate")
        session.click("nato", "say")
        session.dismiss_error_box()
        # With no editor the file is written and nothing is reported.
        session.click("text", "send")
        handoff = os.path.join(session.tmp, "Temp.txt")
        deadline = time.monotonic() + STEP_TIMEOUT
        while not os.path.exists(handoff) and time.monotonic() < deadline:
            time.sleep(0.1)
        time.sleep(0.5)
        with open(handoff, "rb") as f:
            self.assertEqual(f.read(), b"e\r\n")
        self.assertEqual([w for w in visible_windows(TITLE) if w != session.window], [])
        session.click("nato", "clear")
        session.exit_cleanly()

if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
