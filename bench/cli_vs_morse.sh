#!/usr/bin/env bash
# lexovo beside Debian's morse (bsdgames): whole-process throughput both ways on 1 MiB, and peak
# memory at 1 MiB and 100 MiB. Builds a Release lexovo into build-bench-cli by default.
# Usage: bench/cli_vs_morse.sh [build-dir] [runs]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build-bench-cli}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLEXOVO_BUILD_TESTS=OFF \
    -DLEXOVO_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target lexovo -j2 >/dev/null
exec python3 "$root/bench/cli_vs_morse.py" "$build/app/lexovo" "${2:-21}"
