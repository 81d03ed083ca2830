#!/usr/bin/env bash
# Debian's wixl reads only WiX 3 sources: handed the WiX v4 example and fragment, it must stop
# with an error that names the element it does not take, and write no package, as the guide says
# (a wixl that took them would build a package without the custom action, or without its
# conditions, which is the mix-up the guide warns of).
# Usage: check-wixl-refuses-v4.sh WIXL SOURCE_DIR
set -u
wixl=$1 source=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/ostrell-wixl.XXXXXX") \
    || { echo "FAIL: no temporary folder"; exit 1; }
trap 'rm -rf "$work"' EXIT
failures=0

# The package's files as the v4 example names them, in the folder wixl runs in.
printf 'MZ' >"$work/ostrellmsi.dll"
cp "$source/examples/wix/ostrell-readme.txt" "$work/"

# refused WHAT ELEMENTS SOURCES...: wixl fails on SOURCES, names one of ELEMENTS (a pattern of
# grep -E) and writes nothing.
refused() {
    local what=$1 elements=$2
    shift 2
    local status=0
    (cd "$work" && "$wixl" -D OstrellMsiDll=ostrellmsi.dll -o "$work/out.msi" "$@") \
        >"$work/wixl.log" 2>&1 || status=$?
    echo "wixl on $what: exit $status: $(grep -v '^\s*$' "$work/wixl.log" | head -n 1)"
    if [ "$status" -eq 0 ]; then
        echo "FAIL: wixl took $what"
        failures=$((failures + 1))
    elif ! grep -Eq "node ($elements)\$" "$work/wixl.log"; then
        echo "FAIL: wixl's message on $what does not name <$elements>"
        failures=$((failures + 1))
    fi
    if [ -e "$work/out.msi" ]; then
        echo "FAIL: wixl wrote a package from $what"
        failures=$((failures + 1))
    fi
    rm -f "$work/out.msi"
}

refused "the v4 example and fragment" Package \
    "$source/examples/wix/v4/ostrell-example.wxs" "$source/wix/v4/OstrellCompatibility.wxs"
# wixl 0.101 (Debian 12) stops at the fragment's <Binary>; 0.106 (Debian 13) takes <Binary> and
# stops at <CustomAction>.
refused "the v4 fragment" 'Binary|CustomAction' "$source/wix/v4/OstrellCompatibility.wxs"

if [ "$failures" -ne 0 ]; then echo "$failures check(s) failed"; exit 1; fi
echo "all checks passed"
