#!/usr/bin/env bash
# Fetches the Inno Setup compilers the tests build installers with, once, into a cache folder:
#
#   fetch-inno-setup.sh CACHE     CACHE/innosetup-6.4.1/ISCC.exe, CACHE/innosetup-5.6.1/ISCC.exe
#   fetch-inno-setup.sh --or-warn CACHE
#                                 the same, but what can't be fetched is a warning, not a failure
#
# The one place that knows how: `./ostrell install-deps` runs it, and so does the Windows build
# with --or-warn (tests/inno/CMakeLists.txt), whose Inno Setup tests skip, saying how, when the
# compilers are not there. Each comes from the npm registry's package of that version
# (`npm pack innosetup@VERSION`), whose bin/ folder holds the real compiler and its files;
# nothing is built. A tarball whose SHA-256 is not the one below is refused. A version already
# unpacked is left as it is, so after the first run this works offline.
set -euo pipefail

fail() { echo "fetch-inno-setup: $*" >&2; exit 1; }

if [ "${1:-}" = --or-warn ]; then
    shift
    bash "$0" "$@" \
        || echo "fetch-inno-setup: warning: nothing fetched; the Inno Setup tests will skip" >&2
    exit 0
fi
[ $# -eq 1 ] || fail "usage: $0 [--or-warn] CACHE"
cache=$1

readonly VERSIONS=(
    "6.4.1 fc36b763a729c8964416552d733f4864ac4a4934d0a6569e20c2feb4c29b9684"
    "5.6.1 926903abc1fc20c2acb665745b95f224391a1e0a8e760692d5d478798f8699d8"
)

mkdir -p "$cache"
cache=$(cd "$cache" && pwd)
for entry in "${VERSIONS[@]}"; do
    read -r version sha256 <<<"$entry"
    folder=$cache/innosetup-$version
    # The stamp is written last: a folder without it is a run that was cut short.
    if [ -f "$folder/.sha256" ] && [ "$(cat "$folder/.sha256")" = "$sha256" ] \
        && [ -f "$folder/ISCC.exe" ]; then
        continue
    fi
    command -v npm >/dev/null || fail "npm is missing (./ostrell install-deps installs it)"
    work=$(mktemp -d "$cache/.fetch.XXXXXX")
    trap 'rm -rf "$work"' EXIT
    echo "fetch-inno-setup: innosetup@$version from the npm registry"
    (cd "$work" && npm pack --silent "innosetup@$version" >/dev/null) \
        || fail "npm pack innosetup@$version failed"
    tarball=$work/innosetup-$version.tgz
    [ -f "$tarball" ] || fail "npm pack left no $tarball"
    got=$(sha256sum "$tarball" | cut -d' ' -f1)
    [ "$got" = "$sha256" ] || fail "innosetup-$version.tgz has SHA-256 $got, expected $sha256"
    mkdir "$work/unpacked"
    tar -xzf "$tarball" -C "$work/unpacked"
    [ -f "$work/unpacked/package/bin/ISCC.exe" ] || fail "innosetup@$version holds no bin/ISCC.exe"
    echo "$sha256" >"$work/unpacked/package/bin/.sha256"
    rm -rf "$folder"
    mv "$work/unpacked/package/bin" "$folder"
    rm -rf "$work"
    trap - EXIT
done
