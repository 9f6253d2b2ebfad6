#!/usr/bin/env bash
# The keyer's timing as `lexovo play --wpm N --wav` writes it, at 5, 20 and 40 WPM and with
# Farnsworth spacing (18 over 5), measured from the file to the sample against PARIS (a dot of
# 1200/N ms, a dash three dots, gaps of one, three and seven), and the whole length beside Debian's
# ebook2cw (the same text into a file) and cw (timed sending with no sound, `-s null`).
#
# Usage: bench/keyer_timing.sh [build-dir]   (default: build; built with its defaults if needed)
# KEYER_NO_CW=1 leaves cw out (it sends in real time: about a minute).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build}"
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target lexovo_with_modules keyer_timing -j2 >/dev/null
lexovo="$build/app/lexovo"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

text="paris paris paris"
words=3
seconds() { python3 -c "import sys; print(f'{float(sys.argv[1]):.3f}')" "$1"; }

for speed in "5" "20" "40" "18 5"; do
    set -- $speed
    wpm=$1 farnsworth=${2:-}
    options=(--wpm "$wpm")
    [ -n "$farnsworth" ] && options+=(--farnsworth "$farnsworth")
    echo "== lexovo play ${options[*]} --wav, \"$text\""
    "$lexovo" play "${options[@]}" --wav "$work/ours.wav" --text "$text"
    "$build/bench/keyer_timing" "$work/ours.wav" "$wpm" "${farnsworth:-0}"
    overall=${farnsworth:-$wpm}
    ours=$(soxi -D "$work/ours.wav")
    paris=$(python3 -c "print(f'{$words * 60 / $overall:.3f}')")
    line="whole: $(seconds "$ours") s (PARIS $paris s)"
    if command -v ebook2cw >/dev/null; then
        ( cd "$work" && rm -f ref*.ogg && echo "$text" |
            HOME="$work" ebook2cw -w "$wpm" ${farnsworth:+-e "$farnsworth"} -f 700 -s 48000 -O -o ref >/dev/null 2>&1 )
        line+="; ebook2cw: $(seconds "$(soxi -D "$work/ref0000.ogg")") s"
    fi
    if [ -z "${KEYER_NO_CW:-}" ] && [ -z "$farnsworth" ] && [ "$wpm" -ge 20 ] && command -v cw >/dev/null; then
        # cw sends in real time and adds its own start and end: the difference between sending
        # the text twice and once is the text's own length.
        timed() {
            local t0 t1; t0=$(date +%s%N)
            printf '%s\n' "$1" | cw -s null -w "$wpm" -e -m
            t1=$(date +%s%N); echo $(( (t1 - t0) / 1000000 ))
        }
        once=$(timed "$text"); twice=$(timed "$text $text")
        line+="; cw: $(python3 -c "print(f'{($twice - $once) / 1000:.3f}')") s (twice $twice ms - once $once ms)"
    fi
    echo "$line"
done
