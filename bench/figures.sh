#!/usr/bin/env bash
# Lexovo Toy's performance figures, side by side in one run:
#   - start-up: process start until the window is mapped and painted, ours beside a bare Qt window;
#   - peak resident size of both;
#   - "Translate text" and "Translate MORSE" on a large paste through the real window;
#   - the engine's throughput beside Debian's `morse` (bench/compare_morse.sh).
# Usage: bench/figures.sh [build-dir]        (Release build into build-bench by default)
#        RUNS=15 start-up runs per program; a paste figure is the median of PASTE_MEDIAN=5 means
#        of PASTE_CLICKS=3 clicks each.
# Start-up is always measured on the private X server of scripts/with-test-rigs.sh: the same
# screen for every run, and no window manager to reparent, decorate or animate the windows.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-bench}"
runs="${RUNS:-15}"
paste_median="${PASTE_MEDIAN:-5}"
paste_clicks="${PASTE_CLICKS:-3}"

if [ -z "${LEXOVO_TEST_RIGS:-}" ]; then
    exec "$root/scripts/with-test-rigs.sh" "$0" "$@"
fi

echo "Building Release into $build ..."
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLEXOVO_ENGINE_ONLY=OFF \
    -DLEXOVO_BUILD_TESTS=ON -DLEXOVO_BUILD_BENCH=ON >/dev/null
cmake --build "$build" --target lexovo-toy bare_window startup_probe paste_bench -j2 >/dev/null

work="$(mktemp -d /tmp/lexovo-figures.XXXXXX)"
trap 'rm -rf "$work"' EXIT

# Both programs start in the same clean environment: a private home, a fixed locale, the X11
# platform. The rigs' sound server is a null sink, so nothing the program might play is heard.
mkdir -p "$work/home"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export XDG_CACHE_HOME="$work/home/.cache" LANG=C.UTF-8 LC_ALL=C.UTF-8 QT_QPA_PLATFORM=xcb

ours="$build/app/lexovo-toy"
bare="$build/bench/bare_window"
probe() { "$build/bench/startup_probe" --log "$work/$(basename "$1").log" -- "$1"; }

load_before="$(cut -d' ' -f1-3 /proc/loadavg)"
# One unmeasured start each fills the page cache and the font caches; then the two alternate, so
# that a change in the machine's load falls on both alike.
probe "$ours" >/dev/null
probe "$bare" >/dev/null
for _ in $(seq "$runs"); do
    probe "$ours" >>"$work/ours.txt"
    probe "$bare" >>"$work/bare.txt"
done

# column FILE KEY: the values of KEY=... in FILE, one a line
column() { grep -o "$2=[0-9.]*" "$1" | cut -d= -f2; }
median() { sort -n | awk '{v[NR]=$1} END {print (NR % 2) ? v[(NR+1)/2] : (v[NR/2] + v[NR/2+1]) / 2}'; }
range() { sort -n | awk 'NR==1{lo=$1} {hi=$1} END {printf "%s-%s", lo, hi}'; }
verdict() { awk -v v="$1" -v t="$2" 'BEGIN {print (v <= t) ? "met" : "NOT met"}'; }

ours_paint=$(column "$work/ours.txt" paint_ms | median)
bare_paint=$(column "$work/bare.txt" paint_ms | median)
ours_map=$(column "$work/ours.txt" map_ms | median)
bare_map=$(column "$work/bare.txt" map_ms | median)
ours_rss=$(column "$work/ours.txt" maxrss_kib | median)
bare_rss=$(column "$work/bare.txt" maxrss_kib | median)
paint_ratio=$(awk -v a="$ours_paint" -v b="$bare_paint" 'BEGIN {printf "%.2f", a / b}')
rss_ratio=$(awk -v a="$ours_rss" -v b="$bare_rss" 'BEGIN {printf "%.2f", a / b}')

echo
# Start-up times scale with what else the machine's cores are doing; the load says how quiet it was.
echo "Load average when the runs began: $load_before on $(nproc) cores"
echo "Start-up, process start to window mapped and painted (median of $runs runs, Xvfb):"
printf "  %-12s %8.1f ms   (range %s ms; mapped at %.1f ms)\n" lexovo-toy "$ours_paint" \
    "$(column "$work/ours.txt" paint_ms | range)" "$ours_map"
printf "  %-12s %8.1f ms   (range %s ms; mapped at %.1f ms)\n" bare_window "$bare_paint" \
    "$(column "$work/bare.txt" paint_ms | range)" "$bare_map"
printf "  %-12s %8s      target at most 1.15: %s\n" ratio "$paint_ratio" "$(verdict "$paint_ratio" 1.15)"
echo
echo "Peak resident size (ru_maxrss, as /usr/bin/time -v reports it; median of $runs runs):"
printf "  %-12s %8.1f MiB\n" lexovo-toy "$(awk -v k="$ours_rss" 'BEGIN {print k / 1024}')"
printf "  %-12s %8.1f MiB\n" bare_window "$(awk -v k="$bare_rss" 'BEGIN {print k / 1024}')"
printf "  %-12s %8s       target at most 1.15: %s\n" ratio "$rss_ratio" "$(verdict "$rss_ratio" 1.15)"

echo
echo "Large paste through the real window (a click on the button and the repaint;"
echo "median of $paste_median means of $paste_clicks clicks):"
QT_QPA_PLATFORM=offscreen "$build/bench/paste_bench" -median "$paste_median" -iterations "$paste_clicks" \
    >"$work/paste.txt" 2>&1 || true
# paste_figure FUNCTION ROW: the milliseconds per run, or why the row has none (in brackets)
paste_figure() {
    awk -v fn="$1" -v row="$2" '
        $0 ~ "RESULT : PasteBench::" fn "\\(\\):\"" row "\":" { getline; gsub(/,/, "", $1); print $1; found = 1; exit }
        $0 ~ "QWARN  : PasteBench::" fn "\\(" row "\\)" { sub(/.*\) /, ""); why = $0 }
        $0 ~ "FAIL!  : PasteBench::" fn "\\(" row "\\)" && why == "" { sub(/.*\) /, ""); why = $0 }
        END { if (!found) print "[none: " (why == "" ? "see paste_bench" : why) "]" }' "$work/paste.txt"
}
for command in "translateText:Translate text" "translateMorse:Translate MORSE"; do
    fn="${command%%:*}"
    small=$(paste_figure "$fn" 10000)
    large=$(paste_figure "$fn" 100000)
    if [[ "$small" =~ ^[0-9.]+$ && "$large" =~ ^[0-9.]+$ ]]; then
        printf "  %-16s %8s ms at 10,000 characters, %8s ms at 100,000\n" "${command#*:}" "$small" "$large"
        growth=$(awk -v a="$large" -v b="$small" 'BEGIN {printf "%.1f", a / (b > 0 ? b : 1)}')
        printf "  %-16s at most 150 ms at 100,000: %s; growth x%s, target at most 12: %s\n" "" \
            "$(verdict "$large" 150)" "$growth" "$(verdict "$growth" 12)"
    else
        printf "  %-16s 10,000 characters: %s\n  %-16s 100,000 characters: %s\n" "${command#*:}" \
            "$small" "" "$large"
    fi
done

echo
echo "Engine:"
"$root/bench/compare_morse.sh" "$build/engine-only" | sed 's/^/  /' ||
    echo "  (no engine figures: bench/compare_morse.sh failed)"
