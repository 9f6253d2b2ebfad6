#!/usr/bin/env python3
"""lexovo play and say through a real sound server: the rigs' PulseAudio null sink, recorded;
and lexovo listen hearing what is played into that sink, as a microphone hears the room.

Usage: cli_sound_e2e.py LEXOVO. Skips (status 77) without the rigs, unless LEXOVO_TEST_RIGS=1.
"""
import os
import signal
import stat
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from sink_recording import RATE, SinkRecording  # noqa: E402

LEXOVO = sys.argv[1] if len(sys.argv) > 1 else "lexovo"


def have_sound_server():
    return subprocess.run(["pactl", "info"], capture_output=True).returncode == 0


def on_a_terminal(command, **env):
    """`script` gives the command a pseudo-terminal as its standard output; the terminal is one
    that shows reverse video unless env says otherwise."""
    environment = {name: value for name, value in os.environ.items() if name != "NO_COLOR"}
    environment.update({"TERM": "xterm", **env})
    return ["script", "-qec", command, "/dev/null"], environment


def onsets(samples, level=2000, quiet_ms=50):
    """Sample indices where sound starts after at least quiet_ms of near-silence."""
    need = RATE * quiet_ms // 1000
    found, quiet = [], need
    for i, s in enumerate(samples):
        if abs(s) >= level:
            if quiet >= need:
                found.append(i)
            quiet = 0
        else:
            quiet += 1
    return found


def sink_inputs():
    out = subprocess.run(["pactl", "list", "short", "sink-inputs"], capture_output=True, text=True)
    return out.stdout.strip()


class PlayAndSay(unittest.TestCase):
    def test_play_sounds_the_line_on_the_grid(self):
        # ".  | .  | .  ": a dot, two spaces, a bar and a space, then the next dot: 2700 ms from
        # onset to onset. The stream's very first moments may be lost to the sound server's
        # start, so the first tone may seem to begin late; the later ones are exact.
        with SinkRecording() as rec:
            run = subprocess.run([LEXOVO, "play", "--text", "e e e"], capture_output=True,
                                 text=True)
        self.assertEqual((run.returncode, run.stdout, run.stderr), (0, "", ""))
        found = onsets(rec.samples)
        self.assertEqual(len(found), 3, found)
        self.assertAlmostEqual((found[2] - found[1]) / RATE * 1000, 2700, delta=1)
        self.assertAlmostEqual((found[1] - found[0]) / RATE * 1000, 2700, delta=60)
        self.assertEqual(sink_inputs(), "")

    def test_play_at_a_speed_sounds_the_keyers_timing_and_pitch(self):
        # "e e e" at 20 WPM: dots of 60 ms, a word gap of 7 dots, so 480 ms from onset to onset;
        # one pitch, 700 Hz.
        with SinkRecording() as rec:
            run = subprocess.run([LEXOVO, "play", "--wpm", "20", "--text", "e e e"],
                                 capture_output=True, text=True)
        self.assertEqual((run.returncode, run.stdout, run.stderr), (0, "", ""))
        found = onsets(rec.samples)
        self.assertEqual(len(found), 3, found)
        self.assertAlmostEqual((found[2] - found[1]) / RATE * 1000, 480, delta=1)
        self.assertAlmostEqual((found[1] - found[0]) / RATE * 1000, 480, delta=60)
        tone = rec.samples[found[1]:found[1] + RATE * 50 // 1000]
        crossings = sum(1 for a, b in zip(tone, tone[1:]) if (a < 0) != (b < 0))
        self.assertAlmostEqual(crossings / 2 / 0.05, 700, delta=25)
        loud = [i for i in range(found[1], found[2]) if abs(rec.samples[i]) >= 2000]
        self.assertAlmostEqual((loud[-1] - loud[0]) / RATE * 1000, 60, delta=5)
        self.assertEqual(sink_inputs(), "")

    def test_say_speaks_and_prints_plain_when_not_a_terminal(self):
        with SinkRecording() as rec:
            run = subprocess.run([LEXOVO, "say", "Hello World"], capture_output=True, text=True)
        self.assertEqual((run.returncode, run.stdout, run.stderr), (0, "hello world\n", ""))
        loud = sum(1 for s in rec.samples if abs(s) > 1000)
        self.assertGreater(loud, RATE // 10, "the voice was not heard")

    def test_say_highlights_each_word_on_a_terminal(self):
        command, env = on_a_terminal(f"'{LEXOVO}' say 'sierra oscar'")
        run = subprocess.run(command, capture_output=True, text=True, timeout=60, env=env)
        self.assertEqual(run.returncode, 0, run.stdout)
        for word in ("sierra", "oscar"):
            self.assertIn(f"\x1b[7m{word}\x1b[27m", run.stdout)
        self.assertTrue(run.stdout.endswith("oscar\n") or run.stdout.endswith("oscar\r\n"),
                        repr(run.stdout))

    def test_say_writes_plain_words_where_asked(self):
        # A terminal that cannot show reverse video (TERM=dumb), or a user who wants no colours
        # and effects (NO_COLOR), gets the words plain.
        for env in ({"TERM": "dumb"}, {"NO_COLOR": "1"}):
            with self.subTest(env=env):
                command, env = on_a_terminal(f"'{LEXOVO}' say 'sierra oscar'", **env)
                run = subprocess.run(command, capture_output=True, text=True, timeout=60, env=env)
                self.assertEqual(run.returncode, 0, run.stdout)
                self.assertNotIn("\x1b", run.stdout)
                self.assertIn("sierra oscar", run.stdout)

    def test_a_word_that_would_reach_the_margin_starts_a_new_line(self):
        # On a 12-column terminal "delta" would end past the margin after "charlie ": it starts
        # a line of its own, so that going back over it never crosses a line's end.
        command, env = on_a_terminal(f"stty cols 12; '{LEXOVO}' say 'alpha bravo charlie delta'")
        run = subprocess.run(command, capture_output=True, text=True, timeout=60, env=env)
        self.assertEqual(run.returncode, 0, run.stdout)
        self.assertIn("\x1b[7mcharlie\x1b[27m\x1b[7Dcharlie", run.stdout)
        self.assertRegex(run.stdout, "charlie [\r\n]+\x1b\\[7mdelta")

    def test_ctrl_c_stops_at_once_and_leaves_things_clean(self):
        proc = subprocess.Popen([LEXOVO, "play", "--text", "sos sos sos"],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        time.sleep(2.5)
        self.assertNotEqual(sink_inputs(), "", "nothing was playing")
        sent = time.monotonic()
        proc.send_signal(signal.SIGINT)
        proc.wait(timeout=5)
        self.assertLess(time.monotonic() - sent, 0.5)
        self.assertEqual(proc.returncode, -signal.SIGINT)
        self.assertEqual(proc.stderr.read(), b"")
        time.sleep(0.3)
        self.assertEqual(sink_inputs(), "", "a stream was left on the server")

    def test_ctrl_c_during_say_sets_the_terminal_back(self):
        command, env = on_a_terminal(
            f"'{LEXOVO}' say 'alpha bravo charlie delta echo foxtrot'")
        proc = subprocess.Popen(command, stdout=subprocess.PIPE, start_new_session=True, env=env)
        time.sleep(3)
        os.killpg(proc.pid, signal.SIGINT)
        out, _ = proc.communicate(timeout=10)
        self.assertIn(b"\x1b[7m", out)
        self.assertTrue(out.rstrip(b"\r\n").endswith(b"\x1b[27m"), out[-40:])


class FullOutput(unittest.TestCase):
    def test_say_fails_when_its_words_cannot_be_written(self):
        # A device that is always full: root makes its own, never meeting a system path.
        with tempfile.TemporaryDirectory() as folder:
            full = "/dev/full"
            if os.geteuid() == 0:
                full = os.path.join(folder, "full")
                os.mknod(full, 0o666 | stat.S_IFCHR, os.makedev(1, 7))
            with open(full, "w") as out:
                run = subprocess.run([LEXOVO, "say", "hello"], stdout=out, stderr=subprocess.PIPE,
                                     text=True, timeout=60)
        self.assertEqual((run.returncode, run.stderr),
                         (1, "lexovo: standard output: No space left on device.\n"))


class NoVoiceData(unittest.TestCase):
    def test_say_fails_with_the_windows_message(self):
        with tempfile.TemporaryDirectory() as empty:  # espeak-ng finds no data there
            run = subprocess.run([LEXOVO, "say", "hi"], capture_output=True, text=True,
                                 env=dict(os.environ, ESPEAK_DATA_PATH=empty), timeout=60)
        self.assertEqual((run.returncode, run.stdout, run.stderr),
                         (1, "", "lexovo: No such file or directory, "
                             "ClassID: {96749377-3391-11D2-9EE3-00C04F797396}.\n"))


class Interactive(unittest.TestCase):
    def test_each_line_is_answered_before_the_next_is_typed(self):
        proc = subprocess.Popen([LEXOVO, "encode", "--to", "morse"], stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE)
        try:
            for line, answer in ((b"sos\n", b"...  ---  ...  \n"), (b"e\n", b".  \n")):
                proc.stdin.write(line)
                proc.stdin.flush()
                self.assertEqual(proc.stdout.readline(), answer)
        finally:
            proc.stdin.close()
            proc.wait(timeout=10)
        self.assertEqual(proc.returncode, 0)


class Microphone:
    """The null sink's monitor as the default source. Qt lists no monitor as an input, so the
    monitor is remapped to a source of its own, as a sound card's microphone would be one."""

    def __enter__(self):
        self.module = subprocess.run(
            ["pactl", "load-module", "module-remap-source", "master=test.monitor",
             "source_name=lexovo_test_microphone"],
            capture_output=True, text=True, check=True).stdout.strip()
        subprocess.run(["pactl", "set-default-source", "lexovo_test_microphone"], check=True)
        return self

    def __exit__(self, *_):
        subprocess.run(["pactl", "unload-module", self.module], check=True)


def source_outputs():
    out = subprocess.run(["pactl", "list", "short", "source-outputs"], capture_output=True,
                         text=True)
    return out.stdout.strip()


def wait_for(condition, timeout, what):
    deadline = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > deadline:
            raise AssertionError(what)
        time.sleep(0.02)


class Listen(unittest.TestCase):
    def test_hears_what_is_played_until_a_signal(self):
        # The window's tones, played into the null sink, heard from its monitor as the default
        # source; printed as they are recognised, the rest and a newline once the signal comes.
        with tempfile.TemporaryDirectory() as folder, Microphone():
            wav = os.path.join(folder, "sos.wav")
            subprocess.run([LEXOVO, "play", "--text", "sos e", "--wav", wav], check=True)
            for stop, args, heard in (
                    (signal.SIGINT, [], "sos e\n"),
                    (signal.SIGTERM, ["--morse"], "...  ---  ...  | .  \n")):
                with self.subTest(signal=stop):
                    # The remapped source records the monitor itself: one more is lexovo's.
                    before = len(source_outputs().splitlines())
                    proc = subprocess.Popen([LEXOVO, "listen"] + args, stdout=subprocess.PIPE,
                                            stderr=subprocess.PIPE)
                    wait_for(lambda: len(source_outputs().splitlines()) > before
                             or proc.poll() is not None, 30,
                             "lexovo listen never started recording")
                    if proc.poll() is not None:
                        self.fail(proc.stderr.read())
                    # The room's quiet before the sound: the rigs' source gives its first sound
                    # about two seconds after the recording has begun.
                    time.sleep(3.5)
                    played = time.monotonic()
                    player = subprocess.Popen(["paplay", "-d", "test", wav])
                    # The first letter ("...", three 600 ms slots) is printed while the rest is
                    # still playing, within a few seconds of its sound.
                    first = os.read(proc.stdout.fileno(), 4096)
                    took = time.monotonic() - played
                    self.assertEqual(first[:1], heard[:1].encode())
                    self.assertIsNone(player.poll(), "nothing was printed before the end")
                    self.assertLess(took, 1.8 + 3)
                    player.wait(timeout=60)
                    time.sleep(2)
                    proc.send_signal(stop)
                    out, err = proc.communicate(timeout=10)
                    self.assertEqual((proc.returncode, first + out, err),
                                     (0, heard.encode(), b""))
                    wait_for(lambda: len(source_outputs().splitlines()) == before, 5,
                             "a recording was left on the server")


class NoSoundServer(unittest.TestCase):
    def test_play_and_say_fail_with_the_windows_message(self):
        env = dict(os.environ, PULSE_SERVER="unix:/nonexistent/pulse")
        for args in (["play", "."], ["play", "--wpm", "20", "."], ["say", "hello"], ["listen"]):
            run = subprocess.run([LEXOVO] + args, capture_output=True, text=True, env=env,
                                 timeout=60)
            self.assertEqual((run.returncode, run.stdout, run.stderr),
                             (1, "", "lexovo: No audio device detected.\n"), args)


class NoSoundSource(unittest.TestCase):
    def test_listen_fails_with_the_windows_message(self):
        # The rigs' server has a sink and its monitor, and no source to record.
        run = subprocess.run([LEXOVO, "listen"], capture_output=True, text=True, timeout=60)
        self.assertEqual((run.returncode, run.stdout, run.stderr),
                         (1, "", "lexovo: No audio device detected.\n"))


if __name__ == "__main__":
    if not have_sound_server():
        if os.environ.get("LEXOVO_TEST_RIGS") == "1":
            sys.exit("no sound server under the test rigs")
        print("no sound server: skipped (run under scripts/with-test-rigs.sh)")
        sys.exit(77)
    unittest.main(argv=[sys.argv[0]])
