#!/usr/bin/env bash
# Installers written against the 1.0.0 SDK, built against this one and run. The SDK zip that
# tools/make-sdk.sh makes is unpacked and must still hold every file 1.0.0's README listed; its
# examples folder is replaced by 1.0.0's examples (sdk-1.0.0/examples, never edited), which are
# built there with the build lines the 1.0.0 pages gave, with no error and no warning; then
# ostrell_sdk_upgrade_tests compiles the Inno Setup example with Inno Setup 6 and 5.6 and runs
# every installer and program under Wine, in a private prefix with a display of its own, on the
# machine states 1.0.0 knew, each held to what it decided with the 1.0.0 SDK.
#
# The same is done first with the 1.0.0 SDK itself, built from the release's commit (683f028,
# a few seconds): the driver's table must be what 1.0.0 decided under this Wine, or the rows of
# the current SDK prove nothing. A clone without that commit leaves this pass out, with a note.
#
# Usage: check-upgrade.sh CMAKE BUILD_DIR CC MAKENSIS WIXL PRISTINE_PREFIX DRIVER INNO_SETUP_CACHE
set -u
cmake=$1 build=$2 cc=$3 makensis=$4 wixl=$5 pristine=$6 driver=$7 inno=$8
here=$(cd "$(dirname "$0")" && pwd)
source=$(cd "$here/../.." && pwd)
readonly RELEASE_1_0_0=683f02883e00f35604db2f38c68063523c1042fd
source "$(dirname "$0")/checks.sh"

make_work upgrade

# build NAME DIR OUTPUT COMMAND...: COMMAND, run in DIR, exits 0, writes OUTPUT and prints no
# warning ("warning:" from gcc and wixl, "warning 6010:" and "1 warning:" from makensis).
build() {
    local name=$1 dir=$2 output=$3
    shift 3
    local status=0
    (cd "$dir" && "$@") >"$work/out.log" 2>&1 || status=$?
    if [ "$status" -ne 0 ] || [ ! -s "$dir/$output" ]; then
        fail "$name: exit $status, $(tail -n 5 "$work/out.log" | tr '\n' ' ')"
    elif grep -qiE 'warning( [0-9]+)?:' "$work/out.log"; then
        fail "$name: $(grep -iE 'warning( [0-9]+)?:' "$work/out.log" | head -n 3 | tr '\n' ' ')"
    else
        pass "$name"
    fi
}

# check_sdk ZIP LABEL MEANING: the 1.0.0 examples built against the SDK in ZIP and run; LABEL
# names the SDK in the report and its folder in the work folder, MEANING what a failed run means.
check_sdk() {
    local zip=$1 label=$2 meaning=$3
    local unpacked=$work/$label/unzipped
    echo "-- the 1.0.0 installers with the $label SDK, $(basename "$zip")"
    mkdir -p "$unpacked"
    if ! (cd "$unpacked" && "$cmake" -E tar xf "$zip") || [ "$(ls "$unpacked" | wc -l)" -ne 1 ]; then
        fail "cannot unpack $zip into one folder"
        return
    fi
    local sdk
    sdk=$unpacked/$(ls "$unpacked")

    # What 1.0.0's README listed under "What is here".
    local missing=() file
    for file in bin/ostrellapi.dll bin/ostrellmsi.dll bin/ostrell-check.exe include/ostrellapi.h \
                lib/libostrellapi.dll.a lib/ostrellapi.lib lib/ostrellapi.def \
                nsis/OstrellCompatibility.nsh wix/OstrellCompatibility.wxi \
                wix/OstrellCompatibility.wxs README.md CHANGELOG.md; do
        [ -f "$sdk/$file" ] || missing+=("$file")
    done
    if [ "${#missing[@]}" -eq 0 ]; then
        pass "every file of 1.0.0's list is there"
    else
        fail "not in the SDK, though 1.0.0 had it: ${missing[*]}"
    fi

    # The 1.0.0 examples where 1.0.0's SDK had them, so their relative paths reach its files.
    if ! rm -rf "$sdk/examples" || ! cp -R "$here/sdk-1.0.0/examples" "$sdk/examples"; then
        fail "cannot lay the 1.0.0 examples into $sdk"
        return
    fi

    # The 1.0.0 SDK README's line; the example's default OutFile.
    build 'makensis -DOSTRELL_DLL=..\..\bin\ostrellapi.dll ostrell-example.nsi, in examples/nsis' \
        "$sdk/examples/nsis" ostrell-example-setup.exe \
        "$makensis" '-DOSTRELL_DLL=..\..\bin\ostrellapi.dll' ostrell-example.nsi
    # The 1.0.0 example's own comment and the README's.
    build 'wixl -I ../wix -D OstrellMsiDll=ostrellmsi.dll -o ostrell-example.msi ../examples/wix/ostrell-example.wxs, in bin' \
        "$sdk/bin" ostrell-example.msi \
        "$wixl" -I ../wix -D OstrellMsiDll=ostrellmsi.dll -o ostrell-example.msi \
        ../examples/wix/ostrell-example.wxs
    # caller.c's and dynamic.c's own lines, SDK being ../.. from examples/c; and caller.c with
    # the Microsoft-format import library, which its comment offers.
    build "caller.c -I SDK/include -L SDK/lib -lostrellapi" "$sdk/examples/c" caller.exe \
        "$cc" caller.c -I ../../include -L ../../lib -lostrellapi -o caller.exe
    build "caller.c -I SDK/include SDK/lib/ostrellapi.lib" "$sdk/examples/c" caller-lib.exe \
        "$cc" caller.c -I ../../include ../../lib/ostrellapi.lib -o caller-lib.exe
    build "dynamic.c -I SDK/include" "$sdk/examples/c" dynamic.exe \
        "$cc" dynamic.c -I ../../include -o dynamic.exe
    # caller.exe binds the DLL at load time, and dynamic.exe loads the one beside it.
    cp "$sdk/bin/ostrellapi.dll" "$sdk/examples/c/" \
        || fail "cannot copy the DLL beside the C programs"

    # The Inno Setup builds and every run.
    bash "$source/tests/wine/with-display.sh" bash "$source/tests/wine/run-in-prefix.sh" \
        "$pristine" "$driver" "$sdk" "$inno" "$work/$label/inno" \
        || fail "the runs with the $label SDK: $meaning"
}

# The 1.0.0 SDK, as 1.0.0's own make-sdk.sh made it from the release's tree.
old=$work/release-1.0.0
mkdir -p "$old/src"
if ! git -C "$source" cat-file -e "$RELEASE_1_0_0^{commit}" 2>/dev/null; then
    echo "note: this clone lacks $RELEASE_1_0_0 (1.0.0): the table is not checked against 1.0.0 itself"
elif ! (set -o pipefail; git -C "$source" archive "$RELEASE_1_0_0" | tar -x -C "$old/src") \
        || ! (cd "$old/src" && "$cmake" --preset windows-x86 && \
              env -u OSTRELL_SIGN_PKCS12 bash tools/make-sdk.sh "$cmake" build/windows-x86 \
                  "$old/dist") >"$old/build.log" 2>&1; then
    tail -n 20 "$old/build.log"
    fail "cannot build the 1.0.0 SDK from $RELEASE_1_0_0"
else
    check_sdk "$(ls "$old"/dist/*.zip)" 1.0.0 \
        "the table is not what 1.0.0 decides here (a row mistaken, or Wine answers otherwise)"
fi

# This SDK, as make-sdk.sh zips it.
if env -u OSTRELL_SIGN_PKCS12 bash "$source/tools/make-sdk.sh" "$cmake" "$build" "$work/dist" \
        >"$work/make-sdk.log" 2>&1; then
    check_sdk "$(grep '\.zip$' "$work/make-sdk.log")" current \
        "an installer written against 1.0.0 decides otherwise with this SDK"
else
    cat "$work/make-sdk.log"
    fail "make-sdk.sh failed"
fi

finish
