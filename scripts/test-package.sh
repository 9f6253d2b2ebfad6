#!/usr/bin/env bash
# Builds the Debian package and checks it as a user meets it:
#  1. scripts/build-deb.sh, then lintian (no errors or warnings), desktop-file-validate and
#     appstreamcli validate on the package's files;
#  2. the package unpacked into a scratch root (dpkg -x): no path of the build machine in any
#     installed file, and the end-to-end test run against that root's usr/bin/lexovo-toy as an
#     installed program started by a normal user (as root: the user lexovo-test, created if
#     missing; otherwise the calling user) under the test rigs;
#  3. only on a disposable machine (CI set, or LEXOVO_TEST_SYSTEM_INSTALL=1): the package really
#     installed with apt, the same end-to-end test against /usr/bin/lexovo-toy, then purged, and
#     nothing of it may be left under /usr or /etc. A developer's run never installs it.
#
#   scripts/test-package.sh [WORKDIR]      default: build-package/ (ignored by git)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
work="${1:-$root/build-package}"
e2e=("$root/tests/e2e/program_e2e.py")
editor="$root/tests/support/standin_editor.sh"

rm -rf "$work"
mkdir -p "$work/out"
deb="$("$root/scripts/build-deb.sh" "$work/out")"
echo "== built $deb"

echo "== lintian"
lintian --fail-on error,warning --display-info "$deb"

echo "== unpacked into $work/root"
dpkg-deb -x "$deb" "$work/root"
desktop-file-validate "$work/root/usr/share/applications/lexovo-toy.desktop"
appstreamcli validate --no-net "$work"/root/usr/share/metainfo/*.metainfo.xml

# No path of the build (this checkout, the package's build copy) in any installed file, in
# either of the encodings a path can be compiled in with (UTF-8, or UTF-16 for Qt literals).
python3 - "$work/root" "$root" <<'PY'
import os, sys
tree, checkout = sys.argv[1], sys.argv[2]
needles = [p.encode(enc) for p in (checkout, "build-deb", "obj-") for enc in ("utf-8", "utf-16-le")]
found = []
for folder, _, files in os.walk(tree):
    for name in files:
        path = os.path.join(folder, name)
        if os.path.islink(path):
            continue
        data = open(path, "rb").read()
        found += [f"{path}: {n!r}" for n in needles if n in data]
if found:
    sys.exit("build paths in installed files:\n" + "\n".join(found))
print("no build path in the installed files")
PY

# The terminal program's manual page names the folder the package puts its modules in.
python3 - "$work/root" "$(dpkg-architecture -qDEB_HOST_MULTIARCH)" <<'PY'
import gzip, os, re, shlex, sys
tree, multiarch = sys.argv[1], sys.argv[2]
page = gzip.open(os.path.join(tree, "usr/share/man/man1/lexovo.1.gz"), "rt").read()
lines = page.split("\n.SH FILES\n", 1)[1].split("\n.SH ", 1)[0].splitlines()
# The entries: each .TP is followed by the path, in alternating fonts (".IR /usr/lib/ <x> /y/").
named = ["".join(shlex.split(lines[i + 1])[1:]) for i, line in enumerate(lines) if line == ".TP"]
folders = [re.sub(r"\\(.)", r"\1", name).replace("<multiarch>", multiarch) for name in named]
modules = ["lexovo-cli-sound.so", "lexovo-toy-platform.so"]
wrong = [f for f in folders if not all(os.path.isfile(tree + f + m) for m in modules)]
if not folders or wrong:
    sys.exit(f"lexovo(1) FILES names {folders}, and the package has no modules in {wrong}")
print(f"lexovo(1) FILES: {folders[0]} holds the modules")
PY

# The cmake --install route, from the package's own build folder: the same files under another
# prefix, the desktop entry naming the program by its full path, and the uninstall target taking
# away every file and every folder the installation created, and nothing else.
echo "== cmake --install and the uninstall target"
obj=("$root"/build-deb/src/obj-*)
prefix="$work/prefix with space"
mkdir -p "$prefix/share/applications"
touch "$prefix/share/applications/someone-else.desktop"
(cd "$prefix" && find . | sort) >"$work/prefix-before.txt"
cmake --install "${obj[0]}" --prefix "$prefix" >/dev/null
(cd "$work/root/usr" && find . -path ./share/doc -prune -o -print | sed 's#\.gz$##' | sort) >"$work/package-files.txt"
(cd "$prefix" && find . | sort) | comm -13 "$work/prefix-before.txt" - >"$work/prefix-added.txt"
# Every file of the package is installed too (the manual page uncompressed).
missing="$(comm -23 "$work/package-files.txt" <(sort -u "$work/prefix-before.txt" "$work/prefix-added.txt"))"
[ -z "$missing" ] || { echo "cmake --install lacks: $missing" >&2; exit 1; }
grep -qx "Exec=\"$prefix/bin/lexovo-toy\"" "$prefix/share/applications/lexovo-toy.desktop"
desktop-file-validate "$prefix/share/applications/lexovo-toy.desktop"
cmake --build "${obj[0]}" --target uninstall >/dev/null
(cd "$prefix" && find . | sort) | diff -u "$work/prefix-before.txt" - || {
    echo "the uninstall target did not restore the prefix as it was" >&2; exit 1; }
echo "cmake --install and uninstall: ok"

# The package's terminal program finds its modules where the package put them: it writes its
# own Morse as sound and reads it back.
echo "== the unpacked lexovo plays and listens"
heard="$("$work/root/usr/bin/lexovo" play --wav - --text "sos 73" | "$work/root/usr/bin/lexovo" listen -)"
[ "$heard" = "sos 73" ] || { echo "the unpacked lexovo heard \"$heard\"" >&2; exit 1; }
echo "lexovo play | lexovo listen: ok"
heard="$("$work/root/usr/bin/lexovo" play --wpm 20 --farnsworth 10 --wav - --text "cq de lexovo" |
    "$work/root/usr/bin/lexovo" listen -)"
[ "$heard" = "cq de lexovo" ] || { echo "the unpacked lexovo heard \"$heard\" at 20 WPM" >&2; exit 1; }
echo "lexovo play --wpm | lexovo listen: ok"
PULSE_SERVER=unix:/nonexistent "$work/root/usr/bin/lexovo" say --wav "$work/said.wav" "sierra oscar"
[ "$(stat -c %s "$work/said.wav")" -gt 20000 ] || { echo "lexovo say --wav wrote no speech" >&2; exit 1; }
echo "lexovo say --wav without a sound server: ok"
"$work/root/usr/bin/lexovo" play --wav "$work/played.wav" --text "cq de k"
heard="$("$work/root/usr/bin/lexovo" listen "$work/played.wav")"
[ "$heard" = "cq de k" ] || { echo "the unpacked lexovo heard \"$heard\" in a file" >&2; exit 1; }
echo "lexovo listen FILE: ok"
# Its microphone module is found and loaded: without a sound server it fails as the window does.
if heard="$(PULSE_SERVER=unix:/nonexistent/pulse "$work/root/usr/bin/lexovo" listen 2>&1)"; then
    echo "the unpacked lexovo listened without a sound server" >&2; exit 1
fi
[ "$heard" = "lexovo: No audio device detected." ] || {
    echo "the unpacked lexovo listening to the microphone said \"$heard\"" >&2; exit 1; }
echo "lexovo listen (the microphone module): ok"
# The window's listening module, which its start-up never loads, is there for its first use.
ls "$work"/root/usr/lib/*/lexovo-toy/lexovo-toy-listen.so >/dev/null

user_args=()
if [ "$(id -u)" -eq 0 ]; then
    id lexovo-test >/dev/null 2>&1 || useradd --system --user-group --no-create-home \
        --home-dir /nonexistent --shell /usr/sbin/nologin lexovo-test
    user_args=(--user lexovo-test)
fi

echo "== end-to-end test of the unpacked program, as ${user_args[1]:-$(id -un)}"
"$root/scripts/with-test-rigs.sh" python3 "${e2e[@]}" "$work/root/usr/bin/lexovo-toy" "$editor" \
    --installed "${user_args[@]}"

if [ -z "${CI:-}" ] && [ "${LEXOVO_TEST_SYSTEM_INSTALL:-0}" != 1 ]; then
    echo "== system install skipped (set LEXOVO_TEST_SYSTEM_INSTALL=1 on a disposable machine)"
    exit 0
fi

echo "== system install with apt, end-to-end test, purge"
[ "$(id -u)" -eq 0 ] || { echo "the system install test needs root" >&2; exit 1; }
if dpkg-query -W -f='${Status}' lexovo-toy 2>/dev/null | grep -q 'installed'; then
    echo "lexovo-toy is installed on this machine already; not touching it" >&2
    exit 1
fi
snapshot() { find /usr /etc -xdev -not -path '/etc/ld.so.cache' 2>/dev/null | sort; }
snapshot >"$work/before.txt"
export DEBIAN_FRONTEND=noninteractive
apt-get install -y -qq --no-install-recommends --no-remove "$deb"
status=0
"$root/scripts/with-test-rigs.sh" python3 "${e2e[@]}" /usr/bin/lexovo-toy "$editor" \
    --installed "${user_args[@]}" || status=$?
apt-get purge -y -qq lexovo-toy
snapshot >"$work/after.txt"
# Whatever is new under /usr or /etc must belong to another package (a dependency apt added,
# or a package installed meanwhile by someone else).
cat /var/lib/dpkg/info/*.list | sort -u >"$work/owned.txt"
comm -13 "$work/before.txt" "$work/after.txt" | comm -23 - "$work/owned.txt" >"$work/leftovers.txt"
if [ -s "$work/leftovers.txt" ]; then
    sed 's/^/left behind by the purge: /' "$work/leftovers.txt" >&2
    exit 1
fi
echo "purged: nothing of lexovo-toy left under /usr or /etc"
exit "$status"
