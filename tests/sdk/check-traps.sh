#!/usr/bin/env bash
# The wrong module handed to an include, as an author can hand it: the 64-bit module copied or
# renamed into the 32-bit one's place for a 32-bit NSIS installer, bin\x64\ostrellapi.dll given
# to Inno Setup 6 and 5, the 32-bit module to a 64-bit NSIS installer, ostrellmsi.dll where
# ostrellapi.dll belongs, and ostrellapi.dll as the WiX action's OstrellMsiDll. Each built with
# exit 0 and then could not ask. Now, where the toolkit reads the file as it builds (makensis on
# Linux through its shell, Inno Setup's preprocessor through the version resource, wixl by the
# name given), the build stops and names the file to give, and the right file still builds.
# Where it can't read it (the makensis of Windows, which OSTRELL_NO_MODULE_CHECK stands for
# here; Inno's OstrellNoModuleCheck; a renamed copy under wixl), the installer, run under Wine,
# says in its log what is wrong.
#
# Runs in an SDK tree that `cmake --install` makes, with Wine in copies of the pristine
# prefixes and a display (run it under tests/wine/with-display.sh).
# Usage: check-traps.sh CMAKE BUILD_DIR MAKENSIS WIXL PRISTINE PRISTINE_WIN64 INNO_SETUP_CACHE
set -u
cmake=$1 build=$2 makensis=$3 wixl=$4 pristine=$5 pristine64=$6 inno=$7
here=$(cd "$(dirname "$0")" && pwd)
source "$here/checks.sh"
wine=${WINE:-wine} wineserver=${WINESERVER:-wineserver}

make_work traps
sdk=$work/sdk
"$cmake" --install "$build" --prefix "$sdk" >"$work/install.log" 2>&1 \
    || { cat "$work/install.log"; echo "FAIL: cmake --install failed"; exit 1; }

# One private prefix of each kind for the whole run, each with its own wineserver.
export WINEDEBUG=-all WINEDLLOVERRIDES=winemenubuilder.exe=d
unset WINEARCH WINELOADER WINESERVER_PORT
cp -a "$pristine" "$work/prefix32" && cp -a "$pristine64" "$work/prefix64" \
    || { echo "FAIL: cannot copy the pristine prefixes"; exit 1; }
WINEPREFIX=$work/prefix32 "$wineserver" -p
WINEPREFIX=$work/prefix64 "$wineserver" -p
cleanup() {
    local prefix
    for prefix in "$work/prefix32" "$work/prefix64"; do
        WINEPREFIX=$prefix "$wineserver" -k 2>/dev/null
        WINEPREFIX=$prefix "$wineserver" -w 2>/dev/null
    done
    rm -rf "$work"
}
trap cleanup EXIT

# in32/in64 COMMAND...: COMMAND under Wine in that prefix.
in32() { WINEPREFIX=$work/prefix32 "$wine" "$@"; }
in64() { WINEPREFIX=$work/prefix64 "$wine" "$@"; }
# winpath PATH: the Unix path as a Windows program sees it.
winpath() { printf 'Z:%s' "$1" | tr / '\\'; }

# The wrong files, as an author makes them from the SDK.
mkdir -p "$work/flat" "$work/renamed" "$work/msi" "$work/x86" "$work/out"
cp "$sdk/bin/x64/ostrellapi.dll" "$work/flat/ostrellapi.dll"
cp "$sdk/bin/x64/ostrellapi.dll" "$work/renamed/ostrellapi64.dll"
cp "$sdk/bin/ostrellmsi.dll" "$work/msi/ostrellapi.dll"
cp "$sdk/bin/ostrellapi.dll" "$work/x86/ostrellapi-x86.dll"

echo "-- makensis reads the module it packs"
nsis=$sdk/examples/nsis
setup=$work/out/setup.exe
needs32="given is the 64-bit module; a 32-bit installer needs the 32-bit one, the SDK's bin\\ostrellapi.dll"
needs64="given is the 32-bit module; a 64-bit installer (Target amd64-unicode) needs the 64-bit one, the SDK's bin\\x64\\ostrellapi.dll"
notmsi="is ostrellmsi.dll, the Windows Installer custom action, not ostrellapi.dll; give the SDK's bin\\ostrellapi.dll"
# name | options | DLL | expect | words
while IFS='|' read -r name options dll expect words; do
    # shellcheck disable=SC2086  # the options are words
    expect_build "makensis: $name" "$nsis" "$expect" "$setup" "$words" \
        "$makensis" -V2 $options -DOSTRELL_DLL="$dll" -DOSTRELL_OUTFILE="$setup" \
        ostrell-example.nsi
done <<EOF
the SDK's 32-bit module, ANSI||../../bin/ostrellapi.dll|ok|
the SDK's bin/x64 path, ANSI (the include takes the 32-bit one)||../../bin/x64/ostrellapi.dll|ok|
the 64-bit module copied into flat/ostrellapi.dll, ANSI||$work/flat/ostrellapi.dll|stops|$work/flat/ostrellapi.dll $needs32
the 64-bit module renamed ostrellapi64.dll, Unicode|-DOSTRELL_UNICODE|$work/renamed/ostrellapi64.dll|stops|$needs32
the 64-bit module, a backslashed path, Unicode|-DOSTRELL_UNICODE|$(printf '%s' "$work/flat/ostrellapi.dll" | tr / '\\')|stops|$needs32
ostrellmsi.dll renamed ostrellapi.dll, ANSI||$work/msi/ostrellapi.dll|stops|$notmsi
the SDK's module, amd64-unicode (the include takes bin/x64's)|-DOSTRELL_AMD64|../../bin/ostrellapi.dll|ok|
the 32-bit module renamed, amd64-unicode|-DOSTRELL_AMD64|$work/x86/ostrellapi-x86.dll|stops|$needs64
EOF

echo "-- Inno Setup's preprocessor reads the module's version resource"
iss=$(winpath "$sdk/examples/inno/ostrell.iss")
innoout=$(winpath "$work/out")
for version in 6.4.1 5.6.1; do
    iscc=$inno/innosetup-$version/ISCC.exe
    major=${version%%.*}
    if ! [ -f "$iscc" ]; then
        fail "Inno Setup $version: no compiler at $iscc (tests/inno/fetch-inno-setup.sh)"
        continue
    fi
    # name | DLL ("" for the include's default) | expect | words
    while IFS='|' read -r name dll expect words; do
        define=()
        [ -n "$dll" ] && define=("/DOstrellDll=$(winpath "$dll")")
        expect_build "ISCC $version: $name" "$work" "$expect" "$work/out/ostrell-setup.exe" "$words" \
            in32 "$iscc" /Q /O"$innoout" /F"ostrell-setup" "${define[@]}" "$iss"
    done <<EOF
the include's default, bin\\ostrellapi.dll||ok|
/DOstrellDll=...\\bin\\ostrellapi.dll|$sdk/bin/ostrellapi.dll|ok|
/DOstrellDll=...\\bin\\x64\\ostrellapi.dll|$sdk/bin/x64/ostrellapi.dll|stops|given is the 64-bit module; the Setup of Inno Setup $major is a 32-bit process and needs the 32-bit one, the SDK's bin\\ostrellapi.dll
the 64-bit module renamed ostrellapi64.dll|$work/renamed/ostrellapi64.dll|stops|ostrellapi64.dll given is the 64-bit module
ostrellmsi.dll renamed ostrellapi.dll|$work/msi/ostrellapi.dll|stops|given is ostrellmsi.dll, the Windows Installer custom action, not ostrellapi.dll: give the SDK's bin\\ostrellapi.dll
EOF
done

echo "-- wixl refuses ostrellapi.dll as the action's DLL"
package=$work/out/package.msi
notapi="OstrellMsiDll names ostrellapi.dll, the DLL for NSIS, Inno Setup and programs, which Windows Installer can't call: give the custom action DLL, ostrellmsi.dll"
# name | OstrellMsiDll | expect | words
while IFS='|' read -r name dll expect words; do
    expect_build "wixl: OstrellMsiDll=$dll$name" "$sdk/bin" "$expect" "$package" "$words" \
        "$wixl" -I ../wix -D OstrellMsiDll="$dll" -o "$package" \
        ../examples/wix/ostrell-example.wxs
done <<EOF
|ostrellmsi.dll|ok|
|ostrellapi.dll|stops|$notapi
|x64/ostrellapi.dll|stops|$notapi
, in another case|OstrellApi.DLL|stops|$notapi
EOF

echo "-- where nothing reads the module as the installer builds, its log says what is wrong"
# NSIS: the probe built as the makensis of Windows builds it, run silently.
probe=$work/out/probe.exe
wrong64="ostrellapi.dll is not a module for this installer's architecture (it is the 64-bit one): a 32-bit installer needs the SDK's bin\\ostrellapi.dll"
wrong32="ostrellapi.dll is not a module for this installer's architecture (it is the 32-bit one): a 64-bit installer needs the SDK's bin\\x64\\ostrellapi.dll"
ismsi="this is the MSI action DLL, ostrellmsi.dll, not ostrellapi.dll: give the SDK's bin\\ostrellapi.dll"
# name | options | prefix | DLL | result | reason
while IFS='|' read -r name options prefix dll result reason; do
    rm -f "$probe" "$work/out/probe.txt"
    # shellcheck disable=SC2086  # the options are words
    if ! "$makensis" -V2 -WX -DOSTRELL_NO_MODULE_CHECK $options \
            -DOSTRELL_INCLUDE="$sdk/nsis/OstrellCompatibility.nsh" -DOSTRELL_DLL="$dll" \
            -DOSTRELL_OUTFILE="$probe" "$here/trap_probe.nsi" >"$work/out.log" 2>&1; then
        fail "NSIS probe, $name: makensis failed: $(tail -n 3 "$work/out.log" | tr '\n' ' ')"
        continue
    fi
    "$prefix" "$probe" /S /RESULT="$(winpath "$work/out/probe.txt")" >/dev/null 2>&1
    got_result=$(tr -d '\r' <"$work/out/probe.txt" 2>/dev/null | sed -n 's/^result=//p')
    got_reason=$(tr -d '\r' <"$work/out/probe.txt" 2>/dev/null | sed -n 's/^reason=//p')
    if [ "$got_result" = "$result" ] && [ "$got_reason" = "$reason" ]; then
        pass "NSIS at run time, $name: result $result${reason:+, \"$reason\"}"
    else
        fail "NSIS at run time, $name: result \"$got_result\", reason \"$got_reason\"; expected \"$result\", \"$reason\""
    fi
done <<EOF
the SDK's module, ANSI||in32|$sdk/bin/ostrellapi.dll|1|
the 64-bit module in flat/, ANSI||in32|$work/flat/ostrellapi.dll|error|$wrong64
the 64-bit module renamed, Unicode|-DOSTRELL_UNICODE|in32|$work/renamed/ostrellapi64.dll|error|$wrong64
ostrellmsi.dll renamed, Unicode|-DOSTRELL_UNICODE|in32|$work/msi/ostrellapi.dll|error|$ismsi
a file that is not a DLL, ANSI||in32|$sdk/README.md|error|ostrellapi.dll could not be loaded: the file is damaged, was removed or blocked by an anti-virus program or a policy, or is not the module
the 32-bit module renamed, amd64-unicode|-DOSTRELL_AMD64|in64|$work/x86/ostrellapi-x86.dll|error|$wrong32
EOF

# The NSIS example built the same way: its own log, the result file, holds the reason.
result=$work/out/result.txt
# Not "setup.exe": makensis warns that Windows applies compatibility shims to that name.
example=$work/out/example.exe
# name | options | DLL | reason
while IFS='|' read -r name options dll reason; do
    rm -f "$example" "$result"
    # shellcheck disable=SC2086  # the options are words
    if ! (cd "$nsis" && "$makensis" -V2 -WX -DOSTRELL_NO_MODULE_CHECK $options \
            -DOSTRELL_DLL="$dll" -DOSTRELL_OUTFILE="$example" ostrell-example.nsi) \
            >"$work/out.log" 2>&1; then
        fail "NSIS example, $name: makensis failed: $(grep -iE 'warning|error' "$work/out.log" | head -n 3 | tr '\n' ' ')"
        continue
    fi
    in32 "$example" /S /RESULT="$(winpath "$result")" /D="$(winpath "$work/out/app")" \
        >/dev/null 2>&1
    decisions=$(tr -d '\r' <"$result" 2>/dev/null | sed -n 's/^decision=//p' | tr '\n' ' ')
    got=$(tr -d '\r' <"$result" 2>/dev/null | sed -n 's/^reason=//p')
    if [ "$decisions" = "check-failed installed " ] && [ "$got" = "$reason" ]; then
        pass "NSIS example at run time, $name: check-failed, installed, reason=$got"
    else
        fail "NSIS example at run time, $name: decisions \"$decisions\", reason \"$got\"; expected check-failed installed, \"$reason\""
    fi
done <<EOF
the 64-bit module in flat/, ANSI||$work/flat/ostrellapi.dll|$wrong64
ostrellmsi.dll renamed, Unicode|-DOSTRELL_UNICODE|$work/msi/ostrellapi.dll|$ismsi
EOF

# Inno Setup: the example built with the module check left out, run silently with /LOG and
# /RESULT: Setup's log line and the example's reason= line.
log=$work/out/setup.log
innowrong64="ostrellapi.dll is not a module for this installer's architecture (it is the 64-bit one): Setup is a 32-bit process and needs the SDK's bin\\ostrellapi.dll"
for version in 6.4.1 5.6.1; do
    iscc=$inno/innosetup-$version/ISCC.exe
    [ -f "$iscc" ] || continue
    # name | DLL | the reason
    while IFS='|' read -r name dll reason; do
        rm -f "$work/out/ostrell-setup.exe" "$log" "$result"
        if ! in32 "$iscc" /Q /O"$innoout" /F"ostrell-setup" /DOstrellNoModuleCheck \
                /DOstrellDll="$(winpath "$dll")" "$iss" >"$work/out.log" 2>&1; then
            fail "Inno Setup $version, $name: ISCC failed: $(tail -n 3 "$work/out.log" | tr '\n' ' ')"
            continue
        fi
        in32 "$work/out/ostrell-setup.exe" /VERYSILENT /SUPPRESSMSGBOXES \
            /LOG="$(winpath "$log")" /RESULT="$(winpath "$result")" >/dev/null 2>&1
        line=$(tr -d '\r' <"$log" 2>/dev/null | grep -F "Ostrell: could not ask ostrellapi.dll: " | head -n 1)
        got=$(tr -d '\r' <"$result" 2>/dev/null | sed -n 's/^reason=//p')
        if [[ "$line" != *"Ostrell: could not ask ostrellapi.dll: $reason ("* ]]; then
            fail "Inno Setup $version at run time, $name: the log says \"$line\", expected \"$reason\""
        elif [ "$got" != "$reason" ]; then
            fail "Inno Setup $version at run time, $name: the example's reason= is \"$got\", expected \"$reason\""
        else
            pass "Inno Setup $version at run time, $name: ${line#*Ostrell: }"
        fi
    done <<EOF
the 64-bit module|$sdk/bin/x64/ostrellapi.dll|$innowrong64
ostrellmsi.dll renamed|$work/msi/ostrellapi.dll|$ismsi
EOF
done

# Windows Installer: ostrellapi.dll renamed ostrellmsi.dll builds; msiexec's log names the cause.
mkdir -p "$work/renamed-msi"
cp "$sdk/bin/ostrellapi.dll" "$work/renamed-msi/ostrellmsi.dll"
cp "$sdk/examples/wix/ostrell-readme.txt" "$work/renamed-msi/" 2>/dev/null
msilog=$work/out/msi.log
# name | folder wixl runs in | whether the action ran
while IFS='|' read -r name folder ran; do
    rm -f "$package" "$msilog"
    if ! (cd "$folder" && "$wixl" -I "$sdk/wix" -D OstrellMsiDll=ostrellmsi.dll -o "$package" \
            "$sdk/examples/wix/ostrell-example.wxs") >"$work/out.log" 2>&1; then
        fail "msiexec, $name: wixl failed: $(tail -n 3 "$work/out.log" | tr '\n' ' ')"
        continue
    fi
    in32 msiexec /i "$(winpath "$package")" /qn /l*v "$(winpath "$msilog")" >/dev/null 2>&1
    in32 msiexec /x "$(winpath "$package")" /qn >/dev/null 2>&1
    started=no said=no
    tr -d '\r' <"$msilog" | grep -q "^Action start .*: OstrellNotAsked_ActionDllDidNotRun\.$" \
        && started=yes
    tr -d '\r' <"$msilog" | grep -qF "OstrellNotAsked = ostrellmsi.dll's action did not run, so nothing was asked: the Binary OstrellMsiDll must be the SDK's bin\\ostrellmsi.dll" \
        && said=yes
    if [ "$ran" = yes ] && [ "$started" = no ] && [ "$said" = no ]; then
        pass "msiexec, $name: the action ran, and the log has no line of its failing"
    elif [ "$ran" = no ] && [ "$started" = yes ] && [ "$said" = yes ]; then
        pass "msiexec, $name: the log names OstrellNotAsked_ActionDllDidNotRun and its cause"
    else
        fail "msiexec, $name: OstrellNotAsked_ActionDllDidNotRun started: $started, its cause in the log: $said (the action ran: expected $ran)"
    fi
done <<EOF
the SDK's ostrellmsi.dll|$sdk/bin|yes
ostrellapi.dll renamed ostrellmsi.dll|$work/renamed-msi|no
EOF

finish
