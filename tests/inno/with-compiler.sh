#!/usr/bin/env bash
# Runs an Inno Setup test when its compiler is there, and skips it, saying how to get it, when
# it is not:
#
#   with-compiler.sh FOLDER COMMAND [ARGS...]   runs COMMAND when FOLDER holds ISCC.exe, else
#                                               exits 77 (the tests' SKIP_RETURN_CODE)
#
# The Windows build fetches the compilers into FOLDER's parent with fetch-inno-setup.sh, as
# `./ostrell install-deps` does; a build without npm, or without the npm registry, goes on
# without them and says so.
set -u

[ $# -ge 2 ] || { echo "usage: $0 FOLDER COMMAND [ARGS...]" >&2; exit 2; }
folder=$1
shift
if ! [ -f "$folder/ISCC.exe" ]; then
    fetch=$(cd "$(dirname "$0")" && pwd)/fetch-inno-setup.sh
    echo "skipped: no Inno Setup compiler at $folder/ISCC.exe. The build fetches it with npm and" \
         "said why it could not; with npm (Debian's npm, or ./ostrell install-deps) and the npm" \
         "registry reachable, build again or run: $fetch $(dirname "$folder")"
    exit 77
fi
exec "$@"
