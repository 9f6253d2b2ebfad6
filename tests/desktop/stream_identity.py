#!/usr/bin/env python3
"""The real program's sound streams, as mixers see them: while "Play MORSE" and "Say text"
sound through the test sound server (PulseAudio or PipeWire's PulseAudio server), the streams
listed by `pactl list sink-inputs` carry the program's name, icon and role.

Usage: stream_identity.py PROGRAM
"""
import os
import re
import subprocess
import sys
import time

PROGRAM = sys.argv[1]
TITLE = "Lexovo Toy 1.0"
TEXT_FIELD, TRANSLATE, SAY_TEXT = (218, 27), (458, 22), (496, 22)
PLAY_MORSE, EXIT = (496, 144), (610, 144)
EXPECTED = {
    "application.name": "Lexovo Toy",
    "application.icon_name": "lexovo-toy",
    "media.role": "a11y",
}


def run(*args, timeout=20):
    return subprocess.run(args, check=True, capture_output=True, text=True,
                          timeout=timeout).stdout


def stream_properties():
    """Property sets of the streams playing now."""
    streams = []
    for block in run("pactl", "list", "sink-inputs").split("Sink Input #")[1:]:
        streams.append(dict(re.findall(r'^\s+([\w.]+) = "(.*)"$', block, re.M)))
    return streams


def wait_for_stream(timeout):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        streams = stream_properties()
        if streams:
            return streams
        time.sleep(0.05)
    return []


def main():
    if not os.environ.get("PULSE_SERVER") and not os.environ.get("LEXOVO_TEST_RIGS"):
        print("skipped: no test sound server")
        sys.exit(77)
    program = subprocess.Popen([PROGRAM], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                               text=True)
    failures = []
    try:
        window = run("xdotool", "search", "--sync", "--onlyvisible", "--name", f"^{TITLE}$",
                     timeout=30).split()[0]
        run("xdotool", "windowfocus", "--sync", window)
        shell = run("xdotool", "getwindowgeometry", "--shell", window)
        origin = [int(v) for v in re.findall(r"^[XY]=(\d+)$", shell, re.M)]

        def click(point):
            run("xdotool", "mousemove", str(origin[0] + point[0]), str(origin[1] + point[1]),
                "click", "1")
            time.sleep(0.3)

        click(TEXT_FIELD)
        run("xdotool", "type", "--", "e")
        click(TRANSLATE)
        for what, button, seconds in (("Play MORSE", PLAY_MORSE, 5), ("Say text", SAY_TEXT, 10)):
            click(button)
            streams = wait_for_stream(seconds)
            if not streams:
                failures.append(f"{what}: no stream while it sounds")
            for props in streams:
                for key, value in EXPECTED.items():
                    if props.get(key) != value:
                        failures.append(f"{what}: {key} is {props.get(key)!r}, not {value!r}")
            time.sleep(2.5)  # the line or the word ends before the next command
        click(EXIT)
        status = program.wait(timeout=15)
        if status != 0:
            failures.append(f"exit status {status}")
    finally:
        if program.poll() is None:
            program.kill()
            program.wait()
    if failures:
        sys.exit("FAIL:\n  " + "\n  ".join(sorted(set(failures))))
    print("PASS")


if __name__ == "__main__":
    main()
