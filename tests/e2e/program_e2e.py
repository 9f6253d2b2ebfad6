#!/usr/bin/env python3
"""Drives the real program from outside, as a user would: on the X server of the test rigs,
typing with xdotool, clicking the buttons where they stand, and reading the results back
through the clipboard (xclip), the hand-off file, a stand-in text editor and a recording of
the sound server's null sink.

Usage: program_e2e.py PROGRAM STANDIN_EDITOR [--installed] [--user NAME]

By default the program is copied into a folder of its own (with its platform module) and hands
off beside itself. --installed runs PROGRAM where it lies, as an installed program, which hands
off into the user's cache folder; --user runs it as that (existing) user, given access to the
rigs' X server and sound server for the run.
"""
import os
import pwd
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from sink_recording import SinkRecording  # noqa: E402

PROGRAM, STANDIN_EDITOR = sys.argv[1], sys.argv[2]
INSTALLED = "--installed" in sys.argv[3:]
RUN_AS = sys.argv[sys.argv.index("--user") + 1] if "--user" in sys.argv[3:] else None
TITLE = "Lexovo Toy 1.0"
RATE = 44100
# Sound-stream properties of the user's own, as a user may set them for every program.
USERS_STREAM_PROPERTIES = 'application.version="e2e"'

# Centres of the fields and buttons in the window's client area, from its fixed layout.
FIELD_X = 218
FIELD_Y = {"text": 27, "nato": 68, "western": 108, "morse": 149}
BUTTON_X = [458, 496, 534, 572, 610]
BUTTON_Y = {"text": 22, "nato": 63, "western": 104, "morse": 144}
# The buttons of each row, left to right.
ROWS = {
    "text": ["translate", "say", "send", "copy", "about"],
    "nato": ["translate", "say", "send", "copy", "clear"],
    "western": ["translate", "say", "send", "copy"],
    "morse": ["translate", "play", "send", "copy", "exit"],
}


def copy_program(folder):
    """Copies the program under test, with its platform and listening modules where it has them
    beside it, into folder; returns the copy's path."""
    program = os.path.join(folder, "lexovo-toy")
    shutil.copy2(PROGRAM, program)
    for name in ("lexovo-toy-platform.so", "lexovo-toy-listen.so"):
        module = os.path.join(os.path.dirname(PROGRAM), name)
        if os.path.exists(module):
            shutil.copy2(module, folder)
    return program


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def run(*args, timeout=60, **kw):
    # A bounded wait: a program that died at start must fail the test, not hang it.
    return subprocess.run(args, check=True, capture_output=True, text=True, timeout=timeout,
                          **kw).stdout


def Recorder(path):
    """Records the null sink's monitor as 44.1 kHz mono 16-bit samples, from just before the
    command on (see SinkRecording)."""
    return SinkRecording(path, RATE, latency_ms=10).start()


def tone_bursts(samples, threshold=3000):
    """(start, end) sample indices of each stretch of sound, gaps under 5 ms bridged."""
    bursts, start, last_loud = [], None, None
    for i, s in enumerate(samples):
        if abs(s) >= threshold:
            if start is None:
                start = i
            last_loud = i
        elif start is not None and i - last_loud > RATE // 200:
            bursts.append((start, last_loud))
            start = None
    if start is not None:
        bursts.append((start, last_loud))
    return bursts


def pitch(samples, start, end):
    """Frequency from the rising zero crossings of a stretch of samples."""
    crossings = [i for i in range(start + 1, end) if samples[i - 1] < 0 <= samples[i]]
    if len(crossings) < 2:
        return 0.0
    return RATE * (len(crossings) - 1) / (crossings[-1] - crossings[0])


class ProgramTest(unittest.TestCase):
    clipboard_owners = []

    @classmethod
    def setUpClass(cls):
        for var in ("DISPLAY", "PULSE_SERVER"):
            if not os.environ.get(var):
                if os.environ.get("LEXOVO_TEST_RIGS"):
                    raise RuntimeError(f"{var} is not set")
                raise unittest.SkipTest(f"{var} is not set: run under scripts/with-test-rigs.sh")
        cls.tmp = tempfile.mkdtemp(prefix="lexovo-e2e-")
        cls.home = os.path.join(cls.tmp, "home")
        os.makedirs(cls.home)
        if INSTALLED:
            # An installed program runs where it lies and hands off into the user's cache.
            cls.program = os.path.abspath(PROGRAM)
            cls.bindir = os.path.dirname(cls.program)
            cls.handoff = os.path.join(cls.home, ".cache", "lexovo-toy", "Temp.txt")
        else:
            # The program writes its hand-off file beside itself: give it a folder of its own,
            # with a space in its name, and its platform module beside it.
            cls.bindir = os.path.join(cls.tmp, "Lexovo Toy")
            os.makedirs(cls.bindir)
            cls.program = copy_program(cls.bindir)
            cls.handoff = os.path.join(cls.bindir, "Temp.txt")

        # A stand-in editor as the desktop's default application for plain text.
        cls.editor_dir = os.path.join(cls.tmp, "editor")
        data, config = os.path.join(cls.tmp, "data"), os.path.join(cls.tmp, "config")
        for d in (cls.editor_dir, os.path.join(data, "applications"), config):
            os.makedirs(d)
        with open(os.path.join(data, "applications", "standin-editor.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Stand-in editor\n"
                    f"Exec={STANDIN_EDITOR} %f\nMimeType=text/plain;\n")
        with open(os.path.join(config, "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\ntext/plain=standin-editor.desktop\n")

        env = dict(os.environ, XDG_DATA_HOME=data, XDG_CONFIG_HOME=config,
                   XDG_DATA_DIRS=os.path.join(cls.tmp, "none"),
                   STANDIN_EDITOR_DIR=cls.editor_dir, LANG="C.UTF-8", LC_ALL="C.UTF-8",
                   PULSE_PROP_OVERRIDE=USERS_STREAM_PROPERTIES)
        env.pop("QT_QPA_PLATFORM", None)
        command = [cls.program]
        if INSTALLED:
            env["HOME"] = cls.home
            env.pop("XDG_CACHE_HOME", None)
        if RUN_AS:
            command = cls.as_user(env) + command
        cls.env = env
        cls.command = command
        cls.launch()

    @classmethod
    def launch(cls):
        cls.proc = subprocess.Popen(cls.command, cwd=cls.tmp, env=cls.env)
        cls.window = run("xdotool", "search", "--sync", "--onlyvisible", "--name",
                         f"^{TITLE}$").split()[0]
        geometry = dict(line.split("=") for line in
                        run("xdotool", "getwindowgeometry", "--shell", cls.window).split())
        cls.origin = (int(geometry["X"]), int(geometry["Y"]))
        time.sleep(0.5)

    @classmethod
    def as_user(cls, env):
        """The command prefix and environment that run the program as RUN_AS: the test's
        folders become that user's, and the rigs' sound server, whose own socket lies in a
        folder private to root, gets a second socket in a folder private to that user. The X
        server of the rigs takes local connections from any user of this machine already."""
        user = pwd.getpwnam(RUN_AS)
        for folder, _, files in os.walk(cls.tmp):
            for path in [folder] + [os.path.join(folder, f) for f in files]:
                os.chown(path, user.pw_uid, user.pw_gid)
        runtime = os.path.join(cls.tmp, "run")
        os.makedirs(runtime, mode=0o700)
        os.chown(runtime, user.pw_uid, user.pw_gid)
        try:
            cls.pulse_module = run("pactl", "load-module", "module-native-protocol-unix",
                                   f"socket={runtime}/pulse-native", "auth-anonymous=1").strip()
            env["PULSE_SERVER"] = f"unix:{runtime}/pulse-native"
        except subprocess.CalledProcessError:
            # A sound server without that module (PipeWire's) listens on the loopback address.
            port = 47000 + os.getpid() % 10000
            cls.pulse_module = run("pactl", "load-module", "module-native-protocol-tcp",
                                   "listen=127.0.0.1", f"port={port}",
                                   "auth-anonymous=1").strip()
            env["PULSE_SERVER"] = f"tcp:127.0.0.1:{port}"
        env.update(USER=RUN_AS, LOGNAME=RUN_AS, XDG_RUNTIME_DIR=runtime)
        env.pop("XAUTHORITY", None)
        return ["setpriv", f"--reuid={user.pw_uid}", f"--regid={user.pw_gid}", "--init-groups",
                "--"]

    @classmethod
    def tearDownClass(cls):
        if cls.proc.poll() is None:
            cls.proc.kill()
            cls.proc.wait()
        for owner in cls.clipboard_owners:
            if owner.poll() is None:
                owner.kill()
                owner.wait()
        if getattr(cls, "pulse_module", None):
            subprocess.run(["pactl", "unload-module", cls.pulse_module], capture_output=True)
        open(os.path.join(cls.editor_dir, "quit-all"), "w").close()
        time.sleep(0.2)
        shutil.rmtree(cls.tmp, ignore_errors=True)

    # ---- driving the window ----

    def click_at(self, x, y):
        run("xdotool", "mousemove", "--sync", str(self.origin[0] + x), str(self.origin[1] + y),
            "click", "1")
        time.sleep(0.15)

    def click(self, row, button):
        self.click_at(BUTTON_X[ROWS[row].index(button)], BUTTON_Y[row])

    def type_into(self, row, text):
        self.click_at(FIELD_X, FIELD_Y[row])
        run("xdotool", "key", "--clearmodifiers", "End")
        run("xdotool", "type", "--delay", "30", text)
        time.sleep(0.2)

    def key(self, *keys):
        run("xdotool", "key", "--clearmodifiers", *keys)
        time.sleep(0.2)

    def clipboard(self):
        return subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True,
                              text=True).stdout

    def set_clipboard(self, text):
        # xclip stays, serving the text, until another program takes the clipboard.
        p = subprocess.Popen(["xclip", "-i", "-selection", "clipboard"], stdin=subprocess.PIPE,
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, text=True)
        self.clipboard_owners.append(p)
        p.communicate(text)
        time.sleep(0.2)

    def field(self, row, timeout=5.0):
        """A field's text, read the way a user would: through its copy button. A busy window
        handles the click late, so wait until the clipboard has changed hands."""
        sentinel = "<nothing copied>"
        self.set_clipboard(sentinel)
        self.click(row, "copy")
        self.wait_for(lambda: self.clipboard() != sentinel, timeout)
        return self.clipboard()

    def clear_all(self):
        self.click("nato", "clear")

    def editor_runs(self):
        return sorted(f for f in os.listdir(self.editor_dir) if f.endswith(".args"))

    def wait_for(self, condition, timeout=5.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if condition():
                return True
            time.sleep(0.05)
        return condition()

    # ---- scenarios, in order ----

    def test_0_title_as_the_window_manager_reads_it(self):
        self.assertEqual(net_wm_name(self.window), TITLE)

    def test_0b_start_up_loads_no_listening_library(self):
        # Morse heard in sound has a module of its own, loaded the first time the window listens.
        pid = run("xdotool", "getwindowpid", self.window).strip()
        with open(f"/proc/{pid}/maps") as maps:
            loaded = maps.read()
        self.assertIn("libQt6Widgets", loaded)
        for library in ("libsndfile", "libfftw3", "lexovo-toy-listen"):
            self.assertNotIn(library, loaded)

    def test_1_translate_text_and_key_filter(self):
        self.clear_all()
        # Upper case and the comma are refused when typed.
        self.type_into("text", "Sos 1,a")
        self.click("text", "translate")
        self.assertEqual(self.field("text"), "os 1a")
        self.assertEqual(self.field("nato"), "oscar sierra | 1 alpha ")
        self.assertEqual(self.field("western"), "ocean sugar | 1 adams ")
        self.assertEqual(self.field("morse"), "---  ...  | .----  .-  ")

    def test_2_translate_phonetic_rewrites_canonically(self):
        self.clear_all()
        self.type_into("nato", "  sierra oscar |x sierra")
        self.click("nato", "translate")
        self.assertEqual(self.field("text"), "so s")
        self.assertEqual(self.field("nato"), "sierra oscar | sierra ")

        self.clear_all()
        self.type_into("western", "sugar one sugar")
        self.click("western", "translate")
        self.assertEqual(self.field("text"), "sos")
        self.assertEqual(self.field("western"), "sugar ocean sugar ")
        self.assertEqual(self.field("morse"), "...  ---  ...  ")

    def test_2b_translate_keeps_the_focus(self):
        # After each translate command the focus stays on its button: the next Space runs the
        # same command again, and never "Clear all fields" or "Exit".
        for row, typed, text in (("text", "sos", "sos"), ("nato", "sierra oscar sierra", "sos"),
                                 ("western", "sugar one sugar", "sos"),
                                 ("morse", "... --- ...", "sos")):
            with self.subTest(row=row):
                self.clear_all()
                self.type_into(row, typed)
                self.click(row, "translate")
                self.key("space")
                self.assertIsNone(self.proc.poll(), "Space ended the program")
                self.assertEqual(self.field("text"), text)
                self.assertEqual(self.field("morse"), "...  ---  ...  ")

    def test_3_translate_morse_and_its_key_filter(self):
        self.clear_all()
        # Letters and digits are refused in the Morse field.
        self.type_into("morse", "... --- ...x9")
        self.click("morse", "translate")
        self.assertEqual(self.field("text"), "sos")
        self.assertEqual(self.field("morse"), "...  ---  ...  ")
        self.assertEqual(self.field("nato"), "sierra oscar sierra ")

    def test_4_disabled_buttons_do_nothing(self):
        self.clear_all()
        self.set_clipboard("untouched")
        for row in ("text", "nato", "western", "morse"):
            self.click(row, "copy")
        self.assertEqual(self.clipboard(), "untouched")
        self.click("morse", "send")
        self.assertFalse(os.path.exists(self.handoff))

    def test_5_send_to_editor(self):
        self.clear_all()
        self.type_into("text", "sos")
        self.click("text", "translate")
        self.click("morse", "send")
        self.assertTrue(self.wait_for(lambda: len(self.editor_runs()) == 1))
        with open(self.handoff, "rb") as f:
            self.assertEqual(f.read(), b"...  ---  ...  \r\n")
        run_file = os.path.join(self.editor_dir, self.editor_runs()[0])
        with open(run_file, "rb") as f:
            count, args = f.read().split(b"\n", 1)
        self.assertEqual(count, b"1")
        self.assertEqual(args, self.handoff.encode() + b"\0")

        # While that editor is open, a send rewrites the file and starts nothing.
        self.click("text", "send")
        time.sleep(1.0)
        with open(self.handoff, "rb") as f:
            self.assertEqual(f.read(), b"sos\r\n")
        self.assertEqual(len(self.editor_runs()), 1)

        # Once it has been closed, the next send opens a new editor.
        pid = self.editor_runs()[0].split(".")[1]
        open(os.path.join(self.editor_dir, f"quit.{pid}"), "w").close()
        time.sleep(1.0)
        self.click("nato", "send")
        self.assertTrue(self.wait_for(lambda: len(self.editor_runs()) == 2))
        with open(self.handoff, "rb") as f:
            self.assertEqual(f.read(), b"sierra oscar sierra \r\n")
        self.click("western", "send")
        self.assertTrue(self.wait_for(lambda: read_bytes(self.handoff) == b"sugar ocean sugar \r\n"))
        self.assertEqual(len(self.editor_runs()), 2)

    def test_5a_hand_off_file_place(self):
        # Written above by the send commands; an installed program never writes beside itself.
        self.assertTrue(os.path.exists(self.handoff))
        if INSTALLED:
            self.assertFalse(os.path.exists(os.path.join(self.bindir, "Temp.txt")))
            folder = os.stat(os.path.dirname(self.handoff))
            self.assertEqual(folder.st_mode & 0o777, 0o700)
            if RUN_AS:
                self.assertEqual(folder.st_uid, pwd.getpwnam(RUN_AS).pw_uid)
                self.assertEqual(os.stat(self.handoff).st_uid, pwd.getpwnam(RUN_AS).pw_uid)

    def test_6_play_morse_is_heard(self):
        self.clear_all()
        # A leading space puts a word bar first, so the sink is already running when the first
        # tone starts: the recording of a sound that starts a stream loses its first milliseconds.
        self.type_into("text", " e t")
        self.click("text", "translate")
        recorder = Recorder(os.path.join(self.tmp, "morse.raw"))
        self.addCleanup(recorder.stop)
        started = time.monotonic()
        self.click("morse", "play")
        # "| .  | -  ": eight 600 ms slots and two 300 ms bars. The window is busy until then,
        # so a copy clicked now is handled only after playback.
        self.assertEqual(self.field("morse", timeout=10), "| .  | -  ")
        self.assertGreater(time.monotonic() - started, 5.0)
        samples = recorder.stop()
        bursts = tone_bursts(samples)
        self.assertEqual(len(bursts), 2, bursts)
        (dot_start, dot_end), (dash_start, dash_end) = bursts
        # The dash starts 600 + 1200 + 300 + 600 ms after the dot.
        self.assertAlmostEqual((dash_start - dot_start) / RATE * 1000, 2700, delta=3)
        self.assertAlmostEqual((dot_end - dot_start) / RATE * 1000, 109.5, delta=5)
        self.assertAlmostEqual((dash_end - dash_start) / RATE * 1000, 596.3, delta=5)
        self.assertAlmostEqual(pitch(samples, dot_start, dot_end), 1714, delta=30)
        self.assertAlmostEqual(pitch(samples, dash_start, dash_end), 2692, delta=30)

    def test_6b_held_enter_on_play_morse(self):
        # Enter held on the focused "Play MORSE" button for two seconds. The window system
        # repeats it every 40 ms; the repeats that pile up while a line plays are dropped, so it
        # plays about once per repeat delay, not once per repeat (35 plays, 21 s).
        self.clear_all()
        self.type_into("morse", ".")
        self.click("morse", "play")  # the focus rests on the button
        time.sleep(1.0)
        recorder = Recorder(os.path.join(self.tmp, "held.raw"))
        self.addCleanup(recorder.stop)
        run("xdotool", "keydown", "Return")
        try:
            time.sleep(2.0)
        finally:
            run("xdotool", "keyup", "Return")
        self.assertEqual(self.field("morse", timeout=6), ".")
        plays = len(tone_bursts(recorder.stop()))
        self.assertGreaterEqual(plays, 2)
        self.assertLessEqual(plays, 6)

    def test_7_say_nato_is_heard(self):
        self.clear_all()
        self.type_into("text", "ab")
        self.click("text", "translate")
        recorder = Recorder(os.path.join(self.tmp, "speech.raw"))
        self.addCleanup(recorder.stop)
        self.click("nato", "say")
        time.sleep(3.0)
        samples = recorder.stop()
        loud = sum(1 for s in samples if abs(s) > 1000)
        self.assertGreater(loud, RATE // 10, "no speech heard on the sink")

    def test_7b_editor_gets_the_users_environment(self):
        # After the tones and the speech above, the editor a send starts has the environment the
        # user started the program with, not the labels the program gave its own sound streams.
        for name in self.editor_runs():
            open(os.path.join(self.editor_dir, "quit." + name.split(".")[1]), "w").close()
        time.sleep(1.0)
        before = set(self.editor_runs())
        self.clear_all()
        self.type_into("text", "e")
        self.click("text", "send")
        self.assertTrue(self.wait_for(lambda: len(set(self.editor_runs()) - before) == 1))
        pid = (set(self.editor_runs()) - before).pop().split(".")[1]
        with open(os.path.join(self.editor_dir, f"run.{pid}.environ"), "rb") as f:
            environment = dict(entry.split(b"=", 1) for entry in f.read().split(b"\0") if entry)
        self.assertEqual(environment.get(b"PULSE_PROP_OVERRIDE"), USERS_STREAM_PROPERTIES.encode())

    def test_7c_listen_to_the_microphone(self):
        # The window's tones played into the null sink, heard from its monitor as the default
        # source (remapped: Qt lists no monitor as an input); Stop writes the Morse heard into
        # the Morse field and translates it.
        lexovo = os.path.join(os.path.dirname(os.path.abspath(PROGRAM)), "lexovo")
        wav = os.path.join(self.tmp, "sos.wav")
        run(lexovo, "play", "--text", "sos", "--wav", wav)
        module = run("pactl", "load-module", "module-remap-source", "master=test.monitor",
                     "source_name=lexovo_test_microphone").strip()
        self.addCleanup(run, "pactl", "unload-module", module)
        run("pactl", "set-default-source", "lexovo_test_microphone")
        self.clear_all()
        recordings = len(run("pactl", "list", "short", "source-outputs").splitlines())
        # The Morse field's context menu; its last entry is "Listen to the microphone…".
        run("xdotool", "mousemove", "--sync", str(self.origin[0] + FIELD_X),
            str(self.origin[1] + FIELD_Y["morse"]), "click", "3")
        time.sleep(0.3)
        self.key("Up")
        self.key("Return")
        self.assertTrue(run("xdotool", "search", "--sync", "--onlyvisible", "--name",
                            "^Listen to the microphone$").strip())
        self.assertTrue(self.wait_for(lambda: len(run(
            "pactl", "list", "short", "source-outputs").splitlines()) > recordings, 10))
        # The rigs' source gives its first sound about two seconds after the recording began.
        time.sleep(3.5)
        run("paplay", "-d", "test", wav, timeout=60)
        time.sleep(3)
        self.key("Return")  # Stop, the dialog's default button
        self.assertEqual(self.field("morse"), "...  ---  ...  ")
        self.assertEqual(self.field("text"), "sos")
        self.assertTrue(self.wait_for(lambda: len(run(
            "pactl", "list", "short", "source-outputs").splitlines()) == recordings))

    def test_8_about_box(self):
        self.click("text", "about")
        box = run("xdotool", "search", "--sync", "--onlyvisible", "--name", "^Information")
        self.assertTrue(box.strip())
        self.assertEqual(net_wm_name(box.split()[0]), "Information")
        self.key("Return")
        self.assertFalse(run_quiet("xdotool", "search", "--onlyvisible", "--name", "^Information$"))
        # The window is usable again.
        self.clear_all()
        self.type_into("text", "x")
        self.assertEqual(self.field("text"), "x")

    def test_9_exit(self):
        self.click("morse", "exit")
        self.assertEqual(self.proc.wait(timeout=10), 0)

    def test_9y_long_speech_holds_neither_the_window_nor_its_end(self):
        # "Say text" on 100,000 characters, then "Say NATO" queued behind it: the window keeps
        # answering, and Exit ends the program at once with both still to be spoken. A fresh
        # program, ended by the test.
        self.launch()
        self.addCleanup(self.proc.kill)
        sample = "the quick brown fox jumps over the lazy dog "
        self.set_clipboard((sample * (100000 // len(sample) + 1))[:100000])
        self.click_at(FIELD_X, FIELD_Y["text"])
        self.key("shift+Insert")
        self.click("text", "say")
        time.sleep(2.0)
        self.type_into("nato", "alpha bravo charlie delta echo")
        self.click("nato", "say")
        # Read back through the copy button: the click is handled only when the window answers.
        started = time.monotonic()
        self.assertEqual(self.field("nato", timeout=3), "alpha bravo charlie delta echo")
        print(f"the window answered a copy {time.monotonic() - started:.2f} s after the speak",
              file=sys.stderr)
        started = time.monotonic()
        self.click("morse", "exit")
        self.assertEqual(self.proc.wait(timeout=5), 0)
        ended = time.monotonic() - started
        print(f"the program ended {ended:.2f} s after Exit", file=sys.stderr)
        self.assertLess(ended, 3.0)

    def test_9z_long_line_sounds_at_once(self):
        # A 10,000-character text's Morse line lasts about seven hours; its first tones sound
        # right away. A fresh program, ended by the test: the line would hold it for hours.
        self.launch()
        self.addCleanup(self.proc.kill)
        sample = "the quick brown fox jumps over the lazy dog "
        # A leading space puts a word bar first, so the sink runs before the first tone.
        text = " " + (sample * (10000 // len(sample) + 1))[:9999]
        self.set_clipboard(text)
        self.click_at(FIELD_X, FIELD_Y["text"])
        self.key("shift+Insert")
        self.click("text", "translate")
        recorder = Recorder(os.path.join(self.tmp, "long.raw"))
        self.addCleanup(recorder.stop)
        self.click("morse", "play")
        time.sleep(4.0)
        bursts = tone_bursts(recorder.stop())
        # "| -  ....  ": the dash of "t", 1800 ms later the dots of "h", 600 ms apart.
        self.assertGreaterEqual(len(bursts), 3, bursts)
        self.assertAlmostEqual((bursts[1][0] - bursts[0][0]) / RATE * 1000, 1800, delta=3)
        self.assertAlmostEqual((bursts[2][0] - bursts[1][0]) / RATE * 1000, 600, delta=3)


def net_wm_name(window):
    """A window's title as the window manager reads it."""
    out = run("xprop", "-id", str(window), "_NET_WM_NAME")
    # _NET_WM_NAME(UTF8_STRING) = "Lexovo Toy 1.0"
    return out.split("=", 1)[1].strip()[1:-1] if "=" in out else out


def run_quiet(*args):
    return subprocess.run(args, capture_output=True, text=True).stdout.strip()


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0], "-v"])
