#!/usr/bin/env bash
# Installs what is missing to build and run Lexovo Toy, builds the program (no tests, no
# benchmarks), and starts it.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
"$root/scripts/ensure-deps.sh"
"$root/scripts/build.sh" "$root/build" -DLEXOVO_BUILD_TESTS=OFF -DLEXOVO_BUILD_BENCH=OFF
exec "$root/build/app/lexovo-toy" "$@"
