#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
root="$(cd "$(dirname "$0")" && pwd)"
"$root/scripts/ensure-deps.sh" --tests

# The engine on its own, without Qt: proves it does not depend on it.
"$root/scripts/build.sh" "$root/build-engine" -DLEXOVO_ENGINE_ONLY=ON -DLEXOVO_BUILD_BENCH=OFF
ctest --test-dir "$root/build-engine" --output-on-failure -j2

# The whole program, with the X server and sound server the tests need.
"$root/scripts/build.sh" "$root/build" -DLEXOVO_BUILD_TESTS=ON -DLEXOVO_BUILD_BENCH=ON
"$root/scripts/with-test-rigs.sh" ctest --test-dir "$root/build" --output-on-failure -j2
# The tests that sound through the null sink, again on PipeWire's PulseAudio server, where the
# run above used PulseAudio and PipeWire is there too (a PipeWire desktop ran them on PipeWire).
if command -v pulseaudio >/dev/null && command -v pipewire-pulse >/dev/null; then
    LEXOVO_SOUND_SERVER=pipewire "$root/scripts/with-test-rigs.sh" ctest --test-dir "$root/build" \
        --output-on-failure -j2 -R '^(MorseSinkTest|TSpVoiceTest|TSpVoiceExitTest|stream_identity|program_e2e|cli_sound_e2e|cli_listen_stops)$'
fi
# The tests of a sound server that takes streams and never starts them (PipeWire's PulseAudio
# server without WirePlumber), which the runs above skip.
if command -v pipewire-pulse >/dev/null; then
    LEXOVO_SOUND_SERVER=pipewire-stalled "$root/scripts/with-test-rigs.sh" ctest \
        --test-dir "$root/build" --output-on-failure -j2 -L stalled-sound-server
fi

# A minute each of fuzzing the engine's round trips and the listener (clang, libFuzzer).
"$root/scripts/fuzz.sh" 60

# Every test again with AddressSanitizer and UndefinedBehaviorSanitizer, leaks included.
"$root/scripts/sanitize.sh"

# The Debian package: built, checked, and its program run as a normal user meets it.
"$root/scripts/test-package.sh"
