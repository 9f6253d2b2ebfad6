#!/usr/bin/env bash
# Installs what is missing, builds, and starts Lexovo Toy.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
"$root/scripts/ensure-deps.sh"
"$root/scripts/build.sh" "$root/build"
exec "$root/build/app/lexovo-toy" "$@"
