#!/usr/bin/env bash
# Installs whichever Debian packages Lexovo Toy needs that are missing; quick when none is.
#
#   scripts/ensure-deps.sh            what building and running the program needs (packages.txt)
#   scripts/ensure-deps.sh --tests    that, and what the tests need (packages-test.txt) with a
#                                     sound server for the test rigs
#
# It never removes or replaces an installed package: apt runs with --no-remove, and a conflict
# stops it before anything changes, naming the packages that would have gone.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
lists=("$here/packages.txt")
tests=0
case "${1:-}" in
    --tests) tests=1; lists+=("$here/packages-test.txt") ;;
    "") ;;
    *) echo "usage: $0 [--tests]" >&2; exit 2 ;;
esac

installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

mapfile -t wanted < <(cat "${lists[@]}" | grep -Ev '^\s*(#|$)')
if [ "$tests" -eq 1 ]; then
    # The test rigs run a private sound server of the kind the desktop has. Where PipeWire serves
    # the desktop's sound (pipewire-pulse installed), the rigs use a private PipeWire, and
    # PulseAudio, which Debian's PipeWire audio packages conflict with, is never installed.
    # Elsewhere PulseAudio, which installs beside any other server without taking over from it.
    # (pipewire-pulse is not added to a PulseAudio desktop: its login socket conflicts with
    # PulseAudio's and would contend for the desktop's sound; set CI on a disposable machine to
    # have both servers for the rigs.)
    if installed pipewire-pulse; then
        wanted+=(pipewire pipewire-pulse wireplumber)
    else
        wanted+=(pulseaudio)
        [ -n "${CI:-}" ] && wanted+=(pipewire pipewire-pulse wireplumber)
    fi
fi

missing=()
for pkg in "${wanted[@]}"; do
    installed "$pkg" || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing missing packages: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq

# A dry run first: what would apt remove to install these? If anything, stop here and say so.
plan="$(apt-get -s install --no-install-recommends "${missing[@]}" 2>&1)" || {
    echo "$plan" >&2
    echo "ensure-deps: apt cannot install ${missing[*]} (see above); nothing was changed." >&2
    exit 1
}
removed="$(printf '%s\n' "$plan" | awk '$1 == "Remv" { print $2 }' | sort -u | tr '\n' ' ')"
if [ -n "$removed" ]; then
    # Name the packages that cause it: each one alone, dry run again.
    culprits=()
    for pkg in "${missing[@]}"; do
        if apt-get -s install --no-install-recommends "$pkg" 2>/dev/null | grep -q '^Remv '; then
            culprits+=("$pkg")
        fi
    done
    cat >&2 <<MSG
ensure-deps: installing ${culprits[*]:-${missing[*]}} would remove these installed packages: ${removed% }
Nothing was installed or removed: Lexovo Toy's set-up never removes or replaces a package.
What to do: keep your system as it is and install the other missing packages, or decide about
the conflict yourself; apt shows what it would do with
    apt-get -s install --no-install-recommends ${culprits[*]:-${missing[*]}}
MSG
    exit 1
fi
"${sudo[@]}" apt-get install -y -qq --no-install-recommends --no-remove "${missing[@]}"
