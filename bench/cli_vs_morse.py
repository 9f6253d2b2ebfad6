#!/usr/bin/env python3
"""lexovo beside Debian's morse (bsdgames), whole processes, on the same input.

Usage: cli_vs_morse.py LEXOVO [RUNS]

Times `lexovo encode --to morse` against `morse -s` on 1 MiB of typical text, and
`lexovo decode --from morse` against `morse -d` on 1 MiB of Morse (the text's Morse rendering,
cut at a code), runs interleaved, each from process start to exit, output to /dev/null. Then the
peak resident size of lexovo (and of morse) at 1 MiB and at 100 MiB, each a single line.
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

LEXOVO = sys.argv[1]
RUNS = int(sys.argv[2]) if len(sys.argv) > 2 else 21
MORSE = "/usr/games/morse"
HERE = os.path.dirname(os.path.abspath(__file__))
MIB = 1 << 20


def run(argv, input_path):
    """Wall time in ms from spawn to exit, and the CPU time (user and system) the process used,
    which a busy machine disturbs less."""
    with open(input_path, "rb") as stdin, open(os.devnull, "wb") as devnull:
        t0 = time.perf_counter()
        pid = os.posix_spawn(argv[0], argv, os.environ,
                             file_actions=[(os.POSIX_SPAWN_DUP2, stdin.fileno(), 0),
                                           (os.POSIX_SPAWN_DUP2, devnull.fileno(), 1)])
        _, status, usage = os.wait4(pid, 0)
        elapsed = (time.perf_counter() - t0) * 1000
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{argv} failed")
    return elapsed, (usage.ru_utime + usage.ru_stime) * 1000


def peak_kib(argv, input_path):
    """Peak resident size in KiB, measured by GNU time: a small process of its own starts the
    program, so the figure is the program's and not this script's."""
    with open(input_path, "rb") as stdin:
        result = subprocess.run(["/usr/bin/time", "-f", "%M"] + argv, stdin=stdin,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=True)
    return int(result.stderr.split()[-1])


def make_inputs(folder, size):
    text = os.path.join(folder, f"text-{size}.txt")
    with open(text, "w") as out:
        subprocess.run([sys.executable, os.path.join(HERE, "typical_text.py"), str(size)],
                       stdout=out, check=True)
    morse = os.path.join(folder, f"morse-{size}.txt")
    with open(text, "rb") as stdin, open(morse + ".all", "wb") as out:
        subprocess.run([LEXOVO, "encode", "--to", "morse"], stdin=stdin, stdout=out, check=True)
    with open(morse + ".all", "rb") as whole, open(morse, "wb") as out:
        while True:  # copied in blocks, never held whole
            block = whole.read(MIB)
            if not block or out.tell() + len(block) >= size:
                break
            out.write(block)
        left = size - out.tell()
        cut = block.rfind(b" ", 0, left)  # end on a code's terminator
        out.write(block[:cut + 1].ljust(left, b" "))
    os.replace(morse + ".all", rendering := os.path.join(folder, f"rendering-{size}.txt"))
    return text, morse, rendering


def load():
    return open("/proc/loadavg").read().split()[:3]


def main():
    if not os.access(MORSE, os.X_OK):
        sys.exit("install bsdgames for the comparison")
    with tempfile.TemporaryDirectory() as folder:
        text, morse, rendering = make_inputs(folder, MIB)
        pairs = [
            ("encode 1 MiB of text", [LEXOVO, "encode", "--to", "morse"], [MORSE, "-s"], text),
            ("decode 1 MiB of Morse", [LEXOVO, "decode", "--from", "morse"], [MORSE, "-d"], morse),
            (f"decode its Morse ({os.path.getsize(rendering) / MIB:.1f} MiB)",
             [LEXOVO, "decode", "--from", "morse"], [MORSE, "-d"], rendering),
            ("(a program that does nothing)", ["/bin/true"], ["/bin/true"], text),
        ]
        print(f"load average before: {' '.join(load())} (2 cores); {RUNS} runs each, interleaved")
        print(f"{'':30} {'lexovo min / median':>21} {'morse min / median':>21} {'ratio':>14}")
        for name, ours, theirs, path in pairs:
            times = {"ours": [], "theirs": []}
            cpu = {"ours": [], "theirs": []}
            run(ours, path), run(theirs, path)  # warm the page cache
            for _ in range(RUNS):
                for who, argv in (("ours", ours), ("theirs", theirs)):
                    wall, used = run(argv, path)
                    times[who].append(wall)
                    cpu[who].append(used)
            o, t = times["ours"], times["theirs"]
            print(f"{name:30} {min(o):7.2f} / {statistics.median(o):7.2f} ms "
                  f"{min(t):7.2f} / {statistics.median(t):7.2f} ms "
                  f"{min(t) / min(o):5.1f}x/{statistics.median(t) / statistics.median(o):5.1f}x"
                  f"   CPU median {statistics.median(cpu['ours']):5.1f} / "
                  f"{statistics.median(cpu['theirs']):5.1f} ms")
        print(f"load average after: {' '.join(load())}")

        print("\npeak resident size (KiB), each input a single line:")
        big_text, big_morse, big_rendering = make_inputs(folder, 100 * MIB)
        print(f"{'':34} {'1 MiB':>8} {'100 MiB':>8}")
        for name, argv, small, big in [
                ("lexovo encode --to morse", [LEXOVO, "encode", "--to", "morse"], text, big_text),
                ("lexovo encode --to all", [LEXOVO, "encode", "--to", "all"], text, big_text),
                ("lexovo decode --from morse", [LEXOVO, "decode", "--from", "morse"], morse,
                 big_morse),
                ("lexovo decode --from nato", [LEXOVO, "decode", "--from", "nato"], morse,
                 big_morse),
                ("morse -s", [MORSE, "-s"], text, big_text),
                ("morse -d", [MORSE, "-d"], morse, big_morse)]:
            print(f"{name:34} {peak_kib(argv, small):8} {peak_kib(argv, big):8}")

if __name__ == "__main__":
    main()
