#!/usr/bin/env bash
# Runs a command with an X display of its own: an Xvfb server on a display number that the
# server picks itself among the free ones (so tests side by side, and other users' servers,
# never collide), ended when the command ends.
#
#   with-display.sh COMMAND [ARGS...]     exits with COMMAND's status
#
# GUI programs under Wine (Inno Setup's installers) need a display even when they show nothing.
# A missing Xvfb is a failure, not a skip: the project's test command installs it.
set -u

fail() { echo "with-display: $*" >&2; exit 125; }

[ $# -ge 1 ] || fail "usage: $0 COMMAND [ARGS...]"
xvfb=$(command -v Xvfb) || fail "Xvfb is not installed (Debian's xvfb)"

workdir=$(mktemp -d "${TMPDIR:-/tmp}/ostrell-display.XXXXXX") \
    || fail "cannot make a temporary folder"
server=
cleanup() {
    if [ -n "$server" ]; then
        kill "$server" 2>/dev/null
        wait "$server" 2>/dev/null
    fi
    rm -rf "$workdir"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# -displayfd: the server takes the first free display and writes its number once it accepts
# connections.
"$xvfb" -displayfd 3 -nolisten tcp -screen 0 1024x768x24 \
    3>"$workdir/display" 2>"$workdir/xvfb.log" &
server=$!
number=
for _ in $(seq 100); do
    number=$(head -n 1 "$workdir/display" 2>/dev/null)
    [ -n "$number" ] && break
    kill -0 "$server" 2>/dev/null \
        || fail "Xvfb ended before it was ready: $(cat "$workdir/xvfb.log")"
    sleep 0.1
done
[ -n "$number" ] || fail "Xvfb gave no display in 10 s: $(cat "$workdir/xvfb.log")"

DISPLAY=:$number "$@"
exit $?
