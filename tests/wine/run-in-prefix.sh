#!/usr/bin/env bash
# Runs one Windows program under Wine in a private prefix of its own, then removes the prefix.
#
#   run-in-prefix.sh --make-pristine PRISTINE [win32|win64]
#                                                 boots PRISTINE once (reused while its stamp
#                                                 matches this Wine), 32-bit unless win64 is given
#   run-in-prefix.sh PRISTINE PROGRAM [ARGS...]   copies PRISTINE, runs PROGRAM ARGS in the copy,
#                                                 exits with PROGRAM's status
#
# The tests write the machine and user hives freely, so they never run in the user's own
# prefix: every run gets a fresh copy, its own wineserver for the whole run, and the copy is
# deleted only after that server has ended (a new prefix in the place of one whose server is
# still shutting down gets "Connection reset by peer"). Missing Wine is a failure, not a skip:
# the project's test command installs it. WINE, WINESERVER and WINEBOOT may name the programs.
set -u

fail() { echo "run-in-prefix: $*" >&2; exit 125; }

wine=${WINE:-$(command -v wine)} || true
wineserver=${WINESERVER:-$(command -v wineserver)} || true
wineboot=${WINEBOOT:-$(command -v wineboot)} || true
for tool in "$wine" "$wineserver" "$wineboot"; do
    [ -n "$tool" ] && [ -x "$tool" ] || fail "wine, wineserver or wineboot is not installed"
done

# OSTRELL_WINEDEBUG gives one run other debug channels (+relay, say, to see the calls it makes).
export WINEDEBUG=${OSTRELL_WINEDEBUG:--all} WINEDLLOVERRIDES=winemenubuilder.exe=d
# A copy runs as what its pristine prefix was made as; WINEARCH only counts when one is made.
unset WINEARCH WINELOADER WINESERVER_PORT

stamp_text() { echo "$1 $("$wine" --version 2>/dev/null)"; }

if [ "${1:-}" = --make-pristine ]; then
    [ $# -eq 2 ] || [ $# -eq 3 ] || fail "usage: $0 --make-pristine PRISTINE [win32|win64]"
    pristine=$2
    # The test programs and the module are 32-bit. A 32-bit prefix keeps the registry free of
    # WoW64 redirection whatever Wine packages the machine has; a 64-bit one (which needs
    # Debian's wine64) runs them under WoW64, as a 64-bit Windows does.
    arch=${3:-win32}
    case "$arch" in
        win32|win64) export WINEARCH=$arch ;;
        *) fail "the architecture is win32 or win64, not $arch" ;;
    esac
    if [ -f "$pristine/.ostrell-stamp" ] && [ "$(cat "$pristine/.ostrell-stamp")" = "$(stamp_text "$arch")" ]; then
        echo "reusing $pristine"
        exit 0
    fi
    rm -rf "$pristine" "$pristine.new"
    mkdir -p "$(dirname "$pristine")"
    export WINEPREFIX=$pristine.new
    trap '"$wineserver" -k 2>/dev/null; "$wineserver" -w 2>/dev/null; rm -rf "$WINEPREFIX"' EXIT
    # wineboot's explorer complains about a missing display; the prefix is made all the same.
    "$wineboot" -i >/dev/null 2>&1 || fail "wineboot -i failed in $WINEPREFIX"
    "$wineserver" -w  # the registry is on disk once the server has ended
    [ -f "$WINEPREFIX/system.reg" ] && [ -f "$WINEPREFIX/user.reg" ] \
        || fail "wineboot made no registry in $WINEPREFIX"
    [ "$arch" = win32 ] || [ -d "$WINEPREFIX/drive_c/windows/syswow64" ] \
        || fail "wineboot made no 64-bit prefix in $WINEPREFIX (is Debian's wine64 installed?)"
    stamp_text "$arch" >"$WINEPREFIX/.ostrell-stamp"
    mv "$WINEPREFIX" "$pristine" || fail "cannot move the new prefix to $pristine"
    trap - EXIT
    echo "made $pristine"
    exit 0
fi

[ $# -ge 2 ] || fail "usage: $0 PRISTINE PROGRAM [ARGS...]"
pristine=$1
shift
[ -f "$pristine/.ostrell-stamp" ] || fail "no pristine prefix at $pristine (the WinePrefix fixture makes it)"

workdir=$(mktemp -d "${TMPDIR:-/tmp}/ostrell-wine.XXXXXX") || fail "cannot make a temporary folder"
export WINEPREFIX=$workdir/prefix
cleanup() {
    "$wineserver" -k 2>/dev/null
    "$wineserver" -w 2>/dev/null
    rm -rf "$workdir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

cp -a "$pristine" "$WINEPREFIX" || fail "cannot copy $pristine"
"$wineserver" -p || fail "cannot start wineserver in $WINEPREFIX"
"$wine" "$@"
status=$?
exit $status
