#!/usr/bin/env bash
# Puts a Wine prefix into one of the machine states of this folder, so that an installer run in
# it afterwards decides on that state (README.md here lists them and what the DLL answers):
#
#   WINEPREFIX=~/ostrell-test bash apply-state.sh STATE
#
# STATE is a folder beside this script: its machine.reg is imported with Wine's regedit (it
# first removes every Firefox registration and the product key that any state writes), and the
# user's %APPDATA%\Mozilla\Firefox is replaced by the state's AppData\Mozilla\Firefox, or
# removed when the state has none. Wine's Windows version is reset to the prefix's default,
# unless the state sets another (windows-nt40).
#
# It changes the prefix for good and deletes its Firefox profiles: give it a prefix of its own
# for testing (a new one is made by the first Wine program run in it), never one you keep
# programs or a real Firefox in. WINEPREFIX must be set; WINE names the wine program (default:
# the one on PATH). The status is 0 once the state is applied, 1 with a line saying what failed.
set -u
here=$(cd "$(dirname "$0")" && pwd)
wine=${WINE:-wine}

die() {
    echo "apply-state: $*" >&2
    exit 1
}

[ $# -eq 1 ] || die "usage: WINEPREFIX=/path/to/test-prefix $0 STATE (one of: $(cd "$here" && ls -d */ | tr -d / | tr '\n' ' '))"
state=${1%/}
[ -f "$here/$state/machine.reg" ] || die "no state '$state' in $here"
[ -n "${WINEPREFIX:-}" ] \
    || die "WINEPREFIX is not set: give a prefix for testing, e.g. WINEPREFIX=\$HOME/ostrell-test"
command -v "$wine" >/dev/null 2>&1 || die "no wine program ($wine)"
export WINEDEBUG=${WINEDEBUG:--all}

# Wine's own Windows version back to the prefix's default; a value that is not there is fine.
"$wine" reg delete 'HKCU\Software\Wine' /v Version /f >/dev/null 2>&1
# regedit /S imports without asking; it takes a Windows path, which winepath gives.
reg=$("$wine" winepath -w "$here/$state/machine.reg" 2>/dev/null | tr -d '\r')
[ -n "$reg" ] || die "winepath cannot name $here/$state/machine.reg"
"$wine" regedit /S "$reg" >/dev/null 2>&1 || die "regedit could not import $state/machine.reg"

# The user's application-data folder, as Windows names it, and as a Unix path.
appdata=$("$wine" cmd /c echo %APPDATA% 2>/dev/null | tr -d '\r')
case $appdata in
    ''|%APPDATA%) die "the prefix has no %APPDATA% folder" ;;
esac
unix_appdata=$("$wine" winepath -u "$appdata" 2>/dev/null | tr -d '\r')
[ -d "$unix_appdata" ] || die "%APPDATA% ($appdata) is no folder of this machine"
rm -rf "${unix_appdata:?}/Mozilla/Firefox" || die "cannot remove $appdata\\Mozilla\\Firefox"
if [ -d "$here/$state/AppData" ]; then
    cp -R "$here/$state/AppData/." "$unix_appdata/" || die "cannot copy $state/AppData into $appdata"
fi
echo "apply-state: $state applied to $WINEPREFIX"
