#!/usr/bin/env bash
# Our engine beside Debian's `morse` (bsdgames) on one megabyte of the same typical text.
# Usage: bench/compare_morse.sh [build-dir]   (builds a Release engine into build-bench by default)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-bench}"
morse=/usr/games/morse
[ -x "$morse" ] || { echo "install bsdgames for the comparison"; exit 1; }

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLEXOVO_ENGINE_ONLY=ON \
    -DLEXOVO_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target engine_bench -j2 >/dev/null

work="$(mktemp -d)"; trap 'rm -rf "$work"' EXIT
python3 "$root/bench/typical_text.py" $((1 << 20)) > "$work/text.txt"
"$morse" -s < "$work/text.txt" > "$work/morse.txt"

best() { # best of 5 wall-clock runs of a command reading stdin from $1, in ms
    local input="$1"; shift
    local best=""
    for _ in 1 2 3 4 5; do
        local t0 t1; t0=$(date +%s%N); "$@" < "$input" > /dev/null; t1=$(date +%s%N)
        local ms=$(( (t1 - t0) / 1000000 ))
        [ -z "$best" ] || [ "$ms" -lt "$best" ] && best=$ms
    done
    echo "$best"
}
enc=$(best "$work/text.txt" "$morse" -s)
dec=$(best "$work/morse.txt" "$morse" -d)
echo "morse -s: 1 MiB of text -> Morse in ${enc} ms (best of 5)"
echo "morse -d: $(stat -c %s "$work/morse.txt") bytes of Morse -> text in ${dec} ms (best of 5)"
echo
echo "Lexovo engine, fresh memory for every result:"
"$build/bench/engine_bench" --benchmark_min_time=0.5 2>/dev/null | grep -E '^(encode|decode)'
echo
echo "Lexovo engine, allocator keeping its memory (--keep-heap):"
"$build/bench/engine_bench" --keep-heap --benchmark_min_time=0.5 2>/dev/null | grep -E '^(encode|decode)'
