#!/usr/bin/env python3
"""lexovo listen (the microphone) stopped by a signal at a random moment, again and again: from
the moment lexovo holds the signal back (the first thing it does), through the module's loading
and the recording's start, to well into the listening. Each stop must end as a signal ends
listening: the newline, status 0, and nothing on standard error; never a crash, never the death
by the signal. (Before lexovo's own code runs at all, while the system loads it, no program can
take a signal; the stops are counted from the moment it holds it.)

Usage: listen_stops.py LEXOVO [--stops N] [--seed S] [--longest SECONDS]
Runs under scripts/with-test-rigs.sh, with the null sink's monitor as the default source. Prints
how each stop ended and exits non-zero on any stop that ended otherwise. Skips (status 77)
without the rigs, unless LEXOVO_TEST_RIGS=1.
"""
import argparse
import collections
import os
import random
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cli_sound_e2e import Microphone, have_sound_server, source_outputs, wait_for  # noqa: E402

SIGNALS = (signal.SIGTERM, signal.SIGINT, signal.SIGHUP)


def holds(pid, signum):
    """Whether the process blocks or catches the signal: it has taken it over."""
    bit = 1 << (signum - 1)
    try:
        with open("/proc/%d/status" % pid) as status:
            masks = dict(line.split(":", 1) for line in status if line.startswith("Sig"))
    except (FileNotFoundError, ProcessLookupError):
        return False
    return bool((int(masks["SigBlk"], 16) | int(masks["SigCgt"], 16)) & bit)


def outcome(returncode, out, err):
    if returncode == 0 and out.endswith(b"\n") and not err:
        return "ended"
    if returncode < 0:
        return "killed by " + signal.Signals(-returncode).name
    return "status %d" % returncode


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("lexovo")
    parser.add_argument("--stops", type=int, default=24)
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--longest", type=float, default=3.0)
    args = parser.parse_args()
    # The program starts as from a terminal, with the three signals at their defaults: a shell's
    # background job or nohup would hand it some of them ignored, and an ignored signal that
    # comes before the program takes it over is lost.
    signal.signal(signal.SIGINT, signal.default_int_handler)
    signal.signal(signal.SIGTERM, signal.SIG_DFL)
    signal.signal(signal.SIGHUP, signal.SIG_DFL)
    seed = args.seed if args.seed is not None else random.randrange(1 << 32)
    draw = random.Random(seed)
    print("seed %d" % seed, flush=True)

    counts = collections.Counter()
    failures = []
    held_after = []
    with Microphone():
        before = len(source_outputs().splitlines())
        for stop in range(args.stops):
            stop_signal = SIGNALS[stop % len(SIGNALS)]
            # A quarter of the stops come within 150 ms of lexovo holding the signal, while it is
            # still loading its modules and starting the recording; the rest anywhere up to the
            # longest.
            if draw.random() < 0.25:
                delay = draw.uniform(0, 0.15)
            else:
                delay = draw.uniform(0, args.longest)
            proc = subprocess.Popen([args.lexovo, "listen"], stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE)
            started = time.monotonic()
            while not holds(proc.pid, stop_signal) and proc.poll() is None:
                if time.monotonic() - started > 10:
                    break
                time.sleep(0.0002)
            held_after.append(time.monotonic() - started)
            time.sleep(delay)
            proc.send_signal(stop_signal)
            try:
                out, err = proc.communicate(timeout=30)
            except subprocess.TimeoutExpired:
                proc.kill()
                out, err = proc.communicate()
                err += b"\n(killed: no end within 30 s of the signal)"
            ended = outcome(proc.returncode, out, err)
            counts[(stop_signal.name, ended)] += 1
            if ended != "ended":
                failures.append("stop %d: %s after %.3f s -> %s, out %r, err %r" % (
                    stop, stop_signal.name, delay, ended, out[-80:], err[-2000:]))
            # The next stop starts with no recording of this one left on the server.
            try:
                wait_for(lambda: len(source_outputs().splitlines()) <= before, 5,
                         "a recording was left on the server")
            except AssertionError as error:
                failures.append("stop %d: %s" % (stop, error))

    for (name, ended), count in sorted(counts.items()):
        print("%-8s %-20s %d" % (name, ended, count))
    held_after.sort()
    print("lexovo held the signal %.1f ms after its start at the median, %.1f ms at the most" % (
        1000 * held_after[len(held_after) // 2], 1000 * held_after[-1]))
    print("%d stops, %d ended otherwise" % (args.stops, len(failures)))
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    if not have_sound_server():
        if os.environ.get("LEXOVO_TEST_RIGS") == "1":
            sys.exit("no sound server under the test rigs")
        print("no sound server: skipped (run under scripts/with-test-rigs.sh)")
        sys.exit(77)
    sys.exit(main())
