#!/usr/bin/env bash
# How well a played Morse line keeps its grid: plays a line of about 30 seconds through the
# PulseAudio null sink "test", records the sink's monitor, finds the tone onsets and reports the
# worst onset error against the ideal grid and the drift over the line. Then does the same for
# Debian's `cw` (unixcw) at its slowest speed, measured against its own grid (dot = 1200/wpm ms).
#
# Then plays the start of a short line and of a 10,000-character text's line as "Play MORSE"
# streams them, and reports for each the time from the start of playback to the sound output's
# first pull of samples, and the process's peak resident size.
#
# Usage: bench/morse_timing.sh [build-dir]   (default: build-morse-bench, configured if needed)
# MORSE_RUNS=n repeats the pair of measurements (default 3); MORSE_KEEP=1 keeps the recordings.
# MORSE_STREAM_ONLY=1 measures only the streamed playback.
# Starts its own test rigs (scripts/with-test-rigs.sh) unless it already runs inside them.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-morse-bench}"

if [ -z "${LEXOVO_TEST_RIGS:-}" ]; then
    exec "$root/scripts/with-test-rigs.sh" "$0" "$build"
fi

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target morse_play morse_onsets -j2 >/dev/null
play="$build/bench/morse_play"
onsets="$build/bench/morse_onsets"

work="$(mktemp -d)"
recorder=""
cleanup() {
    [ -n "$recorder" ] && kill "$recorder" 2>/dev/null || true
    if [ -n "${MORSE_KEEP:-}" ]; then echo "recordings kept in $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

# Records the sink's monitor into $1 while the rest of the arguments run.
record() {
    local out="$1"; shift
    parec -d test.monitor --raw --format=s16le --rate=44100 --channels=1 --latency-msec=20 > "$out" &
    recorder=$!
    # The first second or so of a recording never arrives: start playing once it flows.
    for _ in $(seq 100); do [ -s "$out" ] && break; sleep 0.1; done
    sleep 0.3
    "$@"
    sleep 0.5
    kill "$recorder"; wait "$recorder" 2>/dev/null || true
    recorder=""
}

# The leading space gives the line a leading word bar: the sink's monitor misses the first
# milliseconds of a stream that starts while the sink runs, so the first tone must not be there.
text=" paris paris"
echo "line: $("$play" line "$text")"

"$play" grid "$text" > "$work/ours.ideal"
# cw at its slowest, 4 words per minute: a dot of 300 ms, close to our 600 ms slots.
wpm=4
unit=$(awk -v w=$wpm 'BEGIN { printf "%.3f", 1200 / w }')
"$play" unitgrid "$unit" "$text" > "$work/cw.ideal"

runs="${MORSE_RUNS:-3}"
[ -n "${MORSE_STREAM_ONLY:-}" ] && runs=0
for run in $(seq "$runs"); do
    echo "== run $run of $runs: Lexovo Toy, one rendering through one audio sink, 600 ms element slots"
    record "$work/ours.raw" "$play" play "$text" > "$work/ours.held"
    read -r held length < "$work/ours.held"
    echo "play returned after $held ms; the line lasts $length ms"
    "$onsets" "$work/ours.raw" "$work/ours.ideal" || echo "(no figures: too few tones heard)"

    echo "== run $run of $runs: $(cw --version 2>&1 | head -n1 | tr -s ' '), $wpm wpm (dot $unit ms), 1714 Hz, PulseAudio"
    record "$work/cw.raw" sh -c "printf '%s\\n' '${text# }' | cw -s p -w $wpm -t 1714 -v 70 -e -m"
    "$onsets" "$work/cw.raw" "$work/cw.ideal" || echo "(no figures: too few tones heard)"
done

# Streamed playback: the line is made as the sink pulls it, so neither the wait for the first
# sample nor the memory grows with the line. Each run is a fresh process playing the line's first
# 3 seconds; the peak resident size before playing is the program's own (Qt, the sound server's
# client), after it that plus what playback took.
long_text="$(python3 "$root/bench/typical_text.py" 10000)"
echo "== streamed playback, ${runs_stream:=${MORSE_RUNS:-3}} runs each: first pull of samples and peak resident size"
for name in short long; do
    if [ "$name" = short ]; then text="e"; else text="$long_text"; fi
    for run in $(seq "$runs_stream"); do
        read -r chars seconds whole first before after < <("$play" stream 3 "$text")
        echo "$name line: $chars characters, ${seconds} s (a whole rendering: ${whole} MiB);" \
             "first pull after ${first} ms; peak resident ${before} KiB before playing, ${after} KiB after"
    done
done
