#!/usr/bin/env bash
# Runs a command with the rigs the tests meet the desktop through: a private X server (Xvfb)
# and a private PulseAudio server whose default sink is a null sink named "test", recorded
# through "test.monitor". Both are stopped when the command ends.
set -euo pipefail

rigs="$(mktemp -d /tmp/lexovo-rigs.XXXXXX)"
chmod 700 "$rigs"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    [ -n "${PULSE_PID:-}" ] && kill "$PULSE_PID" 2>/dev/null || true
    rm -rf "$rigs"
}
trap cleanup EXIT

# X server: let Xvfb pick a free display and tell us its number.
exec 3> "$rigs/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset >"$rigs/xvfb.log" 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 100); do [ -s "$rigs/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$rigs/display")"

# Sound server with a null sink, private to this run.
export XDG_RUNTIME_DIR="$rigs/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit \
    --load=module-native-protocol-unix \
    --load="module-null-sink sink_name=test" \
    --load="module-always-sink" >"$rigs/pulse.log" 2>&1 &
PULSE_PID=$!
export PULSE_SERVER="unix:$XDG_RUNTIME_DIR/pulse/native"
for _ in $(seq 100); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
pactl set-default-sink test >/dev/null

# Tests that need these rigs fail, rather than skip, when they are missing under this script.
export LEXOVO_TEST_RIGS=1
"$@"
