#!/usr/bin/env bash
# How long after a word's first sound on the test sink its Word event reaches the window's
# thread. Runs the voice's measuring test RUNS times, each under fresh test rigs (Xvfb and a
# PulseAudio null sink), and prints its figures.
# Usage: bench/speech_latency.sh [build dir, default build] [runs, default 5]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
runs="${2:-5}"
exe="$build/tests/platform/TSpVoiceTest"
if [ ! -x "$exe" ]; then
    echo "build it first: cmake --build $build --target TSpVoiceTest" >&2
    exit 1
fi
for run in $(seq "$runs"); do
    echo "run $run:"
    "$root/scripts/with-test-rigs.sh" "$exe" eventsFollowTheSoundOnTheServer \
        busyWindowGetsEveryWordLateInOrder 2>&1 | sed -n 's/^QINFO *: [^ ]* /    /p'
done
