#!/usr/bin/env python3
"""The program and lexovo on a sound server that takes streams and never starts them: the test
rigs' LEXOVO_SOUND_SERVER=pipewire-stalled, PipeWire's PulseAudio server without its session
manager. Nothing waits on it for much more than two seconds: a Morse line passes in silence in
the window, speech fails as with no sound device, and Exit still ends the program at once.

The window is driven as LeakCheck.py drives it through its failure paths.

Usage: stalled_sound_e2e.py PROGRAM STANDIN_EDITOR LEXOVO. Skips (status 77) on any other
sound server.
"""
import os
import subprocess
import sys
import time
import unittest

from LeakCheck import Session

LEXOVO = sys.argv[3]


def clipboard():
    return subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True,
                          text=True, timeout=10).stdout


class TerminalProgram(unittest.TestCase):
    def test_play_and_say_fail_as_with_no_sound_device(self):
        # say prints its line before it speaks; the failure comes once the stream has not
        # started.
        for args, printed in ((["play", "--text", "e"], ""), (["say", "hello"], "hello\n")):
            started = time.monotonic()
            run = subprocess.run([LEXOVO] + args, capture_output=True, text=True, timeout=60)
            took = time.monotonic() - started
            self.assertEqual((run.returncode, run.stdout, run.stderr),
                             (1, printed, "lexovo: No audio device detected.\n"), args)
            self.assertLess(took, 5.0, args)

    def test_listen_fails_as_with_no_sound_device(self):
        # A source to record, which the server takes and never starts.
        module = subprocess.run(
            ["pactl", "load-module", "module-remap-source", "master=test.monitor",
             "source_name=lexovo_test_microphone"],
            capture_output=True, text=True, check=True).stdout.strip()
        self.addCleanup(subprocess.run, ["pactl", "unload-module", module], check=True)
        started = time.monotonic()
        run = subprocess.run([LEXOVO, "listen"], capture_output=True, text=True, timeout=60)
        took = time.monotonic() - started
        self.assertEqual((run.returncode, run.stdout, run.stderr),
                         (1, "", "lexovo: No audio device detected.\n"))
        self.assertLess(took, 5.0)


class Window(unittest.TestCase):
    def test_play_passes_in_silence_say_fails_and_exit_ends(self):
        session = Session(self)
        session.type_into("text", "e")
        session.click("text", "translate")

        # "e" is 1.8 s of Morse: the window answers a copy clicked meanwhile once that time, or
        # the wait for the stream, has passed.
        xclip = subprocess.Popen(["xclip", "-i", "-selection", "clipboard"],
                                 stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL, text=True)
        self.addCleanup(xclip.kill)
        xclip.communicate("<nothing copied>")
        started = time.monotonic()
        session.click("morse", "play")
        session.click("morse", "copy")
        while clipboard() != ".  ":
            self.assertLess(time.monotonic() - started, 10.0,
                            session.report("the window did not answer after Play MORSE"))
            time.sleep(0.1)
        answered = time.monotonic() - started
        print(f"the window answered {answered:.2f} s after Play MORSE", file=sys.stderr)
        self.assertGreater(answered, 1.7)

        started = time.monotonic()
        session.click("text", "say")
        session.dismiss_error_box()
        failed = time.monotonic() - started
        print(f"the error box came {failed:.2f} s after Say text", file=sys.stderr)
        self.assertLess(failed, 5.0)

        started = time.monotonic()
        session.exit_cleanly()
        ended = time.monotonic() - started
        print(f"the program ended {ended:.2f} s after Exit", file=sys.stderr)
        self.assertLess(ended, 3.0)


if __name__ == "__main__":
    if os.environ.get("LEXOVO_SOUND_SERVER") != "pipewire-stalled":
        print("needs the stalled sound server: LEXOVO_SOUND_SERVER=pipewire-stalled "
              "scripts/with-test-rigs.sh")
        sys.exit(77)
    unittest.main(argv=[sys.argv[0], "-v"])
