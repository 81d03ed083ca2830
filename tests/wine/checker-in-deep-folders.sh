#!/usr/bin/env bash
# The checker copied with the DLL into folders of several depths, the deepest far past MAX_PATH
# (260), and run there with no argument from another folder: it must find the DLL beside itself,
# print that path whole and answer (no Firefox in a fresh prefix: flags 0, exit 0). Wine starts
# a program from a Unix path as it is, which is how these are started: Wine's CreateProcess
# refuses a program path past MAX_PATH.
#
#   checker-in-deep-folders.sh CHECKER DLL WORK_FOLDER RUN_IN_PRISTINE_COPY...
set -u
[ $# -ge 4 ] || { echo "usage: $0 CHECKER DLL WORK_FOLDER RUN_IN_PRISTINE_COPY..." >&2; exit 2; }
checker=$1 dll=$2 work=$3
shift 3

passed=0 failed=0
rm -rf "$work"
folder=$work
level=$(printf 'd%.0s' {1..60})
for depth in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16; do
    folder+=/$level
    case $depth in 1|3|4|8|16) ;; *) continue ;; esac
    mkdir -p "$folder" && cp "$checker" "$folder/ostrell-check.exe" &&
        cp "$dll" "$folder/ostrellapi.dll"
    windows_folder="Z:$(tr / '\\' <<<"$folder")"
    windows_dll="$windows_folder\\ostrellapi.dll"
    windows_checker="$windows_folder\\ostrell-check.exe"
    name="no argument, the checker's path ${#windows_checker} characters long"
    printed=$(cd / && "$@" "$folder/ostrell-check.exe" 2>&1)
    status=$?
    why=""
    [ "$status" -eq 0 ] || why+="exit $status, expected 0; "
    grep -qxF "module: $windows_dll" <<<"${printed//$'\r'/}" ||
        why+="the DLL's whole path is not printed; "
    grep -qF "flags:  0x00000000" <<<"$printed" || why+="no flags 0x00000000; "
    if [ -z "$why" ]; then
        echo "ok    $name"
        passed=$((passed + 1))
    else
        echo "FAIL  $name: ${why}it printed: $(tr '\r\n' '  ' <<<"$printed")"
        failed=$((failed + 1))
    fi
done
rm -rf "$work"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ] && [ "$passed" -gt 0 ]
