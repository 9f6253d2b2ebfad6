#!/usr/bin/python3
"""The real program as a screen reader meets it, over AT-SPI: on an X server and a session bus
of the test's own, it reads the tree (names, roles, relations, states), types into "Alphabet
Text" through EditableText, presses "Translate text" through Action and reads the other fields
back, and hears focus changes announced. Then the Morse field's own context-menu entries,
announced as the arrow keys reach them on every opening of the menu; the listening dialog, modal,
whose text heard and tone found are read through the Text interface while the rigs' sound server
plays Morse into its microphone; and the named bar of the progress shown while a sound file is
read.

Runs with the system's python3, which has pyatspi. Usage: atspi_e2e.py PROGRAM
"""
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import wave

PROGRAM = sys.argv[1]
TITLE = "Lexovo Toy 1.0"
FIELDS = {
    "Alphabet Text:": "edt1",
    "NATO Phonetic Alphabet:": "edt2",
    "Western Union Phonetic Alphabet:": "edt3",
    "Morse Code:": "edt4",
}


def skip_or_fail(why):
    if os.environ.get("LEXOVO_TEST_RIGS"):
        sys.exit("FAIL: " + why)
    print("skipped: " + why)
    sys.exit(77)


def wait_for(condition, timeout, step=0.2):
    end = time.monotonic() + timeout
    while True:
        value = condition()
        if value or time.monotonic() > end:
            return value
        time.sleep(step)


def main():
    for tool in ("Xvfb", "dbus-daemon"):
        if not shutil.which(tool):
            skip_or_fail(f"{tool} is not installed")
    work = tempfile.mkdtemp(prefix="lexovo-atspi-")
    procs = []
    try:
        # Our own X server: the accessibility bus's address is kept on its root window.
        display_r, display_w = os.pipe()
        procs.append(subprocess.Popen(
            ["Xvfb", "-displayfd", str(display_w), "-screen", "0", "1024x768x24", "-nolisten",
             "tcp", "-noreset"], pass_fds=(display_w,), stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL))
        os.close(display_w)
        with os.fdopen(display_r) as f:
            number = f.readline().strip()
        if not number:
            sys.exit("FAIL: Xvfb did not start")
        os.environ["DISPLAY"] = ":" + number
        # Our own session bus.
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                               stdout=subprocess.PIPE, text=True)
        procs.append(bus)
        os.environ["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
        os.environ.pop("AT_SPI_BUS_ADDRESS", None)
        try:
            import pyatspi  # noqa: the bus must be chosen before this import
            from gi.repository import GLib
        except ImportError as error:
            skip_or_fail(f"pyatspi is not available: {error}")

        env = dict(os.environ, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        program = subprocess.Popen([PROGRAM], env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        procs.append(program)
        check(pyatspi, GLib, program, work)
        print("PASS")
    finally:
        for proc in reversed(procs):
            if proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    proc.kill()
        shutil.rmtree(work, ignore_errors=True)


def descendants(node):
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is None:
            continue
        yield child
        yield from descendants(child)


def check(pyatspi, GLib, program, work):
    failures = []

    def expect(condition, what):
        if not condition:
            failures.append(what)
        return condition

    def find_application():
        # The program may not be listed yet: look again until it is.
        try:
            desktop = pyatspi.Registry.getDesktop(0)
            for app in desktop:
                if app is None:
                    continue
                for child in app:
                    if child is not None and child.name == TITLE:
                        return app
        except Exception:
            return None
        return None

    app = wait_for(find_application, 30, step=0.5)
    if not app:
        sys.exit("FAIL: the program is not on the accessibility bus")

    nodes = list(descendants(app))
    frames = [n for n in nodes if n.getRole() == pyatspi.ROLE_FRAME]
    expect([f.name for f in frames] == [TITLE], f"one frame named {TITLE}: {[f.name for f in frames]}")
    panels = [n for n in nodes if n.getRole() == pyatspi.ROLE_PANEL]
    expect(len(panels) == 10, f"ten panels, found {len(panels)}")

    fields = {}
    for node in nodes:
        if node.getRole() == pyatspi.ROLE_TEXT:
            fields[node.name] = node
    expect(sorted(fields) == sorted(FIELDS), f"fields named by their labels: {sorted(fields)}")
    for name, field in fields.items():
        labels = [t for r in field.getRelationSet()
                  if r.getRelationType() == pyatspi.RELATION_LABELLED_BY
                  for t in (r.getTarget(i) for i in range(r.getNTargets()))]
        expect([l.name for l in labels] == [name], f"{name} labelled by its label: {labels}")
        for label in labels:
            targets = [t for r in label.getRelationSet()
                       if r.getRelationType() == pyatspi.RELATION_LABEL_FOR
                       for t in (r.getTarget(i) for i in range(r.getNTargets()))]
            expect(len(targets) == 1 and targets[0].name == name, f"the label of {name} is for it")

    buttons = {n.name: n for n in nodes if n.getRole() == pyatspi.ROLE_PUSH_BUTTON}
    translate = buttons.get("Translate text")
    if translate is None or "Alphabet Text:" not in fields:
        sys.exit("FAIL: " + "; ".join(failures + [f"buttons: {sorted(buttons)}"]))
    expect(not translate.getState().contains(pyatspi.STATE_SENSITIVE),
           "Translate text is disabled while the field is empty")

    # Focus changes are announced.
    focused = []

    def on_focus(event):
        if event.detail1:
            focused.append(event.source.name)

    pyatspi.Registry.registerEventListener(on_focus, "object:state-changed:focused")
    fields["NATO Phonetic Alphabet:"].queryComponent().grabFocus()
    GLib.timeout_add(1500, pyatspi.Registry.stop)
    pyatspi.Registry.start()
    pyatspi.Registry.deregisterEventListener(on_focus, "object:state-changed:focused")
    expect("NATO Phonetic Alphabet:" in focused, f"focus announced: {focused}")

    # Type, translate, read back.
    text_field = fields["Alphabet Text:"]
    text_field.queryEditableText().insertText(0, "sos", 3)
    expect(wait_for(lambda: translate.getState().contains(pyatspi.STATE_SENSITIVE), 5),
           "Translate text is enabled once the field holds text")
    action = translate.queryAction()
    expect(action.nActions >= 1, "Translate text has an action")
    action.doAction(0)

    def text_of(name):
        t = fields[name].queryText()
        return t.getText(0, t.characterCount)

    expect(wait_for(lambda: text_of("NATO Phonetic Alphabet:") == "sierra oscar sierra ", 5),
           f"NATO read back: {text_of('NATO Phonetic Alphabet:')!r}")
    expect(text_of("Western Union Phonetic Alphabet:") == "sugar ocean sugar ",
           f"Western Union read back: {text_of('Western Union Phonetic Alphabet:')!r}")
    expect(text_of("Morse Code:") == "...  ---  ...  ", f"Morse read back: {text_of('Morse Code:')!r}")
    expect(program.poll() is None, "the program still runs")

    desk = Desk(pyatspi, GLib, app, fields, buttons)
    check_morse_menu(desk, expect)
    check_listening(desk, expect, work)
    check_sound_file_progress(desk, expect, work)
    expect(program.poll() is None, "the program still runs at the end")

    if failures:
        sys.exit("FAIL:\n  " + "\n  ".join(failures))


MORSE_COMMANDS = ["Listen to the microphone…", "Decode Morse from a sound file…"]


class Desk:
    """What the checks below share: the program's accessible objects, the keyboard, and the
    events a screen reader hears."""

    def __init__(self, pyatspi, GLib, app, fields, buttons):
        self.pyatspi, self.GLib, self.app = pyatspi, GLib, app
        self.fields, self.buttons = fields, buttons

    def keys(self, *names):
        # Plain "xdotool key": with --window a key may stay held in Xvfb (see platform notes).
        for name in names:
            subprocess.run(["xdotool", "key", name], check=True, timeout=20)
            time.sleep(0.15)

    def hear(self, event_type, act, enough, timeout=10):
        """The events of a type that come while act runs and after, each as (detail1, source),
        until enough(events) holds or the time is up: an event whose source no longer answers is
        never delivered."""
        heard = []
        deadline = time.monotonic() + timeout

        def on_event(event):
            heard.append((event.detail1, event.source))

        def look():
            if enough(heard) or time.monotonic() > deadline:
                self.pyatspi.Registry.stop()
                return False
            return True

        self.pyatspi.Registry.registerEventListener(on_event, event_type)
        try:
            act()
            self.GLib.timeout_add(100, look)
            self.pyatspi.Registry.start()
        finally:
            self.pyatspi.Registry.deregisterEventListener(on_event, event_type)
        return heard

    def window(self, name, timeout=15):
        """One of the program's windows, by its accessible name, once it shows."""
        def found():
            for i in range(self.app.childCount):
                child = self.app.getChildAtIndex(i)
                if child is not None and child.name == name:
                    return child
            return None
        return wait_for(found, timeout)

    def text_of(self, node):
        """A node's text through the Text interface; None where it has none."""
        try:
            text = node.queryText()
        except NotImplementedError:
            return None
        return text.getText(0, text.characterCount)

    def press(self, button):
        button.queryAction().doAction(0)

    def open_morse_menu(self):
        # As a keyboard user opens it: the Morse field focused, then the Menu key. With no window
        # manager, nothing gives the window the keyboard back when a dialog over it has closed.
        subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{TITLE}$",
                        "windowfocus", "--sync"], check=True, capture_output=True, timeout=20)
        self.fields["Morse Code:"].queryComponent().grabFocus()
        time.sleep(0.3)
        self.keys("Menu")
        time.sleep(0.3)


def named(node, role, name):
    return next((n for n in descendants(node) if n.getRole() == role and n.name == name), None)


def check_morse_menu(desk, expect):
    # Each opening makes a new menu: its two entries of the Morse field's own are announced, by
    # name and alive, as the arrow keys reach them, on the third opening as on the first.
    pyatspi = desk.pyatspi
    for opening in (1, 2, 3):
        def move_up_twice():
            desk.open_morse_menu()
            desk.keys("Up", "Up")

        def menu_items(focused):
            return [source.name for detail, source in focused
                    if detail and source.getRole() == pyatspi.ROLE_MENU_ITEM
                    and not source.getState().contains(pyatspi.STATE_DEFUNCT)]

        reached = menu_items(desk.hear("object:state-changed:focused", move_up_twice,
                                       lambda focused: len(menu_items(focused)) >= 2))
        expect(reached == MORSE_COMMANDS,
               f"opening {opening} of the Morse field's menu announced {reached}")
        desk.keys("Escape")


def sos_at_20_wpm(path, rate=44100):
    """A WAVE file of "sos" keyed at 20 WPM, 700 Hz, with quiet around it."""
    dot = int(rate * 0.06)
    keying = [(1, 1), (0, 1), (1, 1), (0, 1), (1, 1), (0, 3), (1, 3), (0, 1), (1, 3), (0, 1),
              (1, 3), (0, 3), (1, 1), (0, 1), (1, 1), (0, 1), (1, 1)]
    samples = [0] * rate
    for on, dots in keying:
        for i in range(dots * dot):
            samples.append(int(12000 * math.sin(2 * math.pi * 700 * i / rate)) if on else 0)
    samples += [0] * rate
    with wave.open(path, "wb") as f:
        f.setnchannels(1)
        f.setsampwidth(2)
        f.setframerate(rate)
        f.writeframes(struct.pack(f"<{len(samples)}h", *samples))


def check_listening(desk, expect, work):
    # The rigs' null sink heard through its monitor, remapped as the default source (Qt lists
    # no monitor as a microphone); Morse played into the sink is heard by the dialog.
    pyatspi = desk.pyatspi
    if not os.environ.get("PULSE_SERVER"):
        if os.environ.get("LEXOVO_TEST_RIGS"):
            expect(False, "the listening dialog needs the rigs' sound server")
        else:
            print("the listening dialog is not checked: no sound server (run under the rigs)")
        return
    run = lambda *args: subprocess.run(args, check=True, capture_output=True, text=True,
                                       timeout=60).stdout
    module = run("pactl", "load-module", "module-remap-source", "master=test.monitor",
                 "source_name=lexovo_atspi_microphone").strip()
    try:
        run("pactl", "set-default-source", "lexovo_atspi_microphone")
        recordings = len(run("pactl", "list", "short", "source-outputs").splitlines())
        desk.press(desk.buttons["Clear all fields"])
        desk.open_morse_menu()
        desk.keys("Up", "Return")
        dialog = desk.window("Listen to the microphone")
        if not expect(dialog, "the listening dialog shows"):
            return
        expect(dialog.getRole() == pyatspi.ROLE_DIALOG, f"a dialog: {dialog.getRoleName()}")
        expect(dialog.getState().contains(pyatspi.STATE_MODAL), "the listening dialog is modal")
        heard = named(dialog, pyatspi.ROLE_LABEL, "Text heard")
        found = named(dialog, pyatspi.ROLE_LABEL, "Tone and speed")
        if not expect(heard and found, "the text heard and the tone found are in the dialog"):
            return
        for label in (heard, found):
            expect("Text" in pyatspi.listInterfaces(label), f"{label.name} has a text to read")
        expect(desk.text_of(found) == "Listening for a Morse tone…",
               f"tone found before any: {desk.text_of(found)!r}")

        expect(wait_for(lambda: len(run("pactl", "list", "short", "source-outputs")
                                    .splitlines()) > recordings, 10), "the microphone is heard")
        # The rigs' source gives its first sound about two seconds after the recording began.
        time.sleep(3.5)
        sos = os.path.join(work, "sos.wav")
        sos_at_20_wpm(sos)
        run("paplay", "-d", "test", sos)
        expect(wait_for(lambda: desk.text_of(heard) == "sos", 15),
               f"text heard read as text: {desk.text_of(heard)!r}")
        tone = desk.text_of(found) or ""
        expect(tone.startswith("A tone at ") and "WPM" in tone, f"tone found read: {tone!r}")
        desk.keys("Return")  # Stop, the dialog's default button
        expect(wait_for(lambda: desk.text_of(desk.fields["Alphabet Text:"]) == "sos", 5),
               "Stop writes what was heard and translates it")
    finally:
        run("pactl", "unload-module", module)


def check_sound_file_progress(desk, expect, work):
    # A sound file that comes in slowly (a named pipe the test writes at the pace of the sound)
    # is read long enough for the progress dialog to show; its bar is named, the dialog modal,
    # and its Cancel, pressed as a screen reader presses it, ends the reading.
    pyatspi = desk.pyatspi
    pipe = os.path.join(work, "coming in slowly.wav")
    os.mkfifo(pipe)
    rate, seconds = 8000, 600
    done = threading.Event()

    def write_slowly():
        try:
            with open(pipe, "wb") as f:
                data = rate * seconds * 2
                f.write(b"RIFF" + struct.pack("<I", 36 + data) + b"WAVEfmt " +
                        struct.pack("<IHHIIHH", 16, 1, 1, rate, rate * 2, 2, 16) +
                        b"data" + struct.pack("<I", data))
                tenth = bytes(rate // 10 * 2)
                for _ in range(seconds * 10):
                    if done.is_set():
                        break
                    f.write(tenth)
                    f.flush()
                    time.sleep(0.1)
        except BrokenPipeError:
            pass

    writer = threading.Thread(target=write_slowly, daemon=True)
    writer.start()
    before = desk.text_of(desk.fields["Morse Code:"])
    try:
        desk.open_morse_menu()
        desk.keys("Up", "Up", "Return")
        chooser = desk.window("Decode Morse from a sound file")
        if not expect(chooser, "the file dialog shows"):
            return
        time.sleep(0.5)
        subprocess.run(["xdotool", "type", "--delay", "20", "--", pipe], check=True, timeout=60)
        desk.keys("Return")
        progress = desk.window("Decoding a sound file")
        if not expect(progress, "the progress dialog shows"):
            return
        expect(progress.getState().contains(pyatspi.STATE_MODAL), "the progress dialog is modal")
        bars = [n for n in descendants(progress) if n.getRole() == pyatspi.ROLE_PROGRESS_BAR]
        expect([b.name for b in bars] == ["Sound file read"], f"the bar named: {[b.name for b in bars]}")
        cancel = named(progress, pyatspi.ROLE_PUSH_BUTTON, "Cancel")
        if expect(cancel, "the progress dialog has Cancel"):
            desk.press(cancel)
            expect(wait_for(lambda: desk.window("Decoding a sound file", timeout=0) is None, 10),
                   "Cancel ends the reading")
        expect(desk.text_of(desk.fields["Morse Code:"]) == before, "Cancel leaves the fields")
    finally:
        done.set()
        writer.join(timeout=10)


if __name__ == "__main__":
    main()
