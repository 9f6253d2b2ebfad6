#!/usr/bin/env bash
# Builds the Debian package of Lexovo Toy with Debian's own tools (debian/, dpkg-buildpackage)
# and writes exactly one file, lexovo-toy_<version>_<arch>.deb, into OUTDIR.
#
#   scripts/build-deb.sh OUTDIR
#
# The build runs in a copy of the sources under build-deb/ (ignored by git, like the other build
# folders), so the source tree itself is left as it was. Needs the packages of
# scripts/packages.txt and scripts/packages-test.txt (debhelper, dpkg-dev).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
[ $# -eq 1 ] || { echo "usage: $0 OUTDIR" >&2; exit 2; }
mkdir -p "$1"
out="$(cd "$1" && pwd)"

work="$root/build-deb"
rm -rf "$work"
mkdir -p "$work/src"
# The files of the checkout as they are now (committed or not), without build folders.
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git -C "$root" ls-files -z --cached --others --exclude-standard \
        | (cd "$root" && xargs -0 -r sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh) \
        | tar -C "$root" --null -T - -cf - | tar -C "$work/src" -xf -
else
    tar -C "$root" --exclude='./build*' -cf - . | tar -C "$work/src" -xf -
fi

# Two jobs on a shared machine unless told otherwise; no separate debug-symbol package.
export DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:-parallel=2} noautodbgsym"
(cd "$work/src" && dpkg-buildpackage -b -us -uc) >"$work/build.log" 2>&1 || {
    tail -n 40 "$work/build.log" >&2
    echo "build-deb: the package build failed; the whole log is $work/build.log" >&2
    exit 1
}

version="$(dpkg-parsechangelog -l "$root/debian/changelog" -S Version)"
arch="$(dpkg-architecture -qDEB_HOST_ARCH)"
deb="lexovo-toy_${version}_${arch}.deb"
debs=("$work"/*.deb)
if [ ${#debs[@]} -ne 1 ] || [ "${debs[0]}" != "$work/$deb" ]; then
    echo "build-deb: expected only $deb, the build made: ${debs[*]##*/}" >&2
    exit 1
fi
mv "$work/$deb" "$out/$deb"
echo "$out/$deb"
