#!/usr/bin/python3
"""The real program as a screen reader meets it, over AT-SPI: on an X server and a session bus
of the test's own, it reads the tree (names, roles, relations, states), types into "Alphabet
Text" through EditableText, presses "Translate text" through Action and reads the other fields
back, and hears focus changes announced.

Runs with the system's python3, which has pyatspi. Usage: atspi_e2e.py PROGRAM
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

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
        check(pyatspi, GLib, program)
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


def check(pyatspi, GLib, program):
    failures = []

    def expect(condition, what):
        if not condition:
            failures.append(what)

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

    if failures:
        sys.exit("FAIL:\n  " + "\n  ".join(failures))


if __name__ == "__main__":
    main()
