#!/usr/bin/env bash
# Builds the SDK twice from two copies of the source tree in folders of different names, one
# after the other, and compares the results byte for byte: the DLLs, the checker, the zip and
# SHA256SUMS. First without SOURCE_DATE_EPOCH, when the files must carry the time of the commit
# being built, then with it, when they must carry that value.
# Usage: check-reproducible.sh CMAKE SOURCE_DIR
set -u
cmake=$1 source=$2
source "$(dirname "$0")/checks.sh"

make_work reproducible
# KEEP=1 keeps the folder, to look into what differed.
trap '[ -n "${KEEP:-}" ] || rm -rf "$work"' EXIT
copies=("$work/first" "$work/the-second-copy")

# The tree as it is, uncommitted changes included, with its git folder for the commit's time.
for copy in "${copies[@]}"; do
    mkdir -p "$copy"
    tar -C "$source" --exclude=./build --exclude=./dist -cf - . | tar -C "$copy" -xf - \
        || { echo "FAIL: cannot copy $source to $copy"; exit 1; }
done

# The PE header's time stamp, in seconds.
pe_time() { printf '%d' "0x$(od -An -t x4 -j $(( $(od -An -t u4 -j 60 -N 4 "$1") + 8 )) -N 4 "$1" | tr -d ' ')"; }
# The time stamp of the export table, which the linker also writes.
export_time() { perl "$source/tests/pe/pe-headers.pl" "$1" | awk '$1 == "export-time" {print $2}'; }

# Builds the SDK in every copy, a second apart, into the copy's own dist/.
build_all() {
    local copy
    for copy in "${copies[@]}"; do
        (
            cd "$copy" &&
            "$cmake" --preset windows-x86 >"$copy/configure.log" 2>&1 &&
            rm -f build/windows-x86/bin/ostrellapi.dll build/windows-x86/bin/ostrellmsi.dll \
                  build/windows-x86/bin/ostrell-check.exe build/windows-x86/x64/bin/ostrellapi.dll \
                  build/windows-x86/x64/bin/ostrell-check.exe &&
            bash tools/make-sdk.sh "$cmake" build/windows-x86 dist >"$copy/sdk.log" 2>&1
        ) || { cat "$copy/configure.log" "$copy/sdk.log" 2>/dev/null | tail -n 30; return 1; }
        sleep 1
    done
}

compare() {
    local what=$1 expected_time=$2 package file
    package=$(cd "${copies[0]}/dist" && ls -d Ostrell-*-win32 2>/dev/null | head -n 1)
    [ -n "$package" ] || { fail "$what: no SDK folder in ${copies[0]}/dist"; return; }
    local shipped=("$package/bin/ostrellapi.dll" "$package/bin/ostrellmsi.dll"
                   "$package/bin/ostrell-check.exe" "$package/bin/x64/ostrellapi.dll"
                   "$package/bin/x64/ostrell-check.exe")
    for file in "${shipped[@]}" "$package.zip" SHA256SUMS; do
        if cmp -s "${copies[0]}/dist/$file" "${copies[1]}/dist/$file"; then
            pass "$what: $file is the same in both"
        else
            fail "$what: $file differs between the two builds"
        fi
    done
    for file in "${shipped[@]}"; do
        local stamp
        stamp=$(pe_time "${copies[0]}/dist/$file")
        [ "$stamp" = "$expected_time" ] && pass "$what: $file's PE time stamp is $expected_time" \
            || fail "$what: $file's PE time stamp is $stamp, not $expected_time"
    done
    local dll_export_time dll
    for dll in bin/ostrellapi.dll bin/x64/ostrellapi.dll; do
        dll_export_time=$(export_time "${copies[0]}/dist/$package/$dll")
        [ "$dll_export_time" = "$expected_time" ] \
            && pass "$what: $dll's export table's time stamp is $expected_time" \
            || fail "$what: $dll's export table's time stamp is $dll_export_time, not $expected_time"
    done
    local zip_times
    zip_times=$(TZ=UTC unzip -Z -T "${copies[0]}/dist/$package.zip" | awk '$1 ~ /^-/ {print $7}' | sort -u)
    local expected_zip
    # Zip keeps even seconds; zip rounds an odd one up.
    expected_zip=$(TZ=UTC date -d "@$(((expected_time + 1) / 2 * 2))" '+%Y%m%d.%H%M%S')
    [ "$zip_times" = "$expected_zip" ] && pass "$what: every zip entry is dated $expected_zip" \
        || fail "$what: zip entries dated $zip_times, not $expected_zip"
}

commit_time=$(unset SOURCE_DATE_EPOCH
              "$cmake" -DOSTRELL_SOURCE_DIR="$source" -P "$source/cmake/commit-time.cmake")
if (unset SOURCE_DATE_EPOCH; build_all); then
    compare "without SOURCE_DATE_EPOCH" "$commit_time"
else
    fail "the builds without SOURCE_DATE_EPOCH failed"
fi

given_time=1234567890
if SOURCE_DATE_EPOCH=$given_time build_all; then
    compare "with SOURCE_DATE_EPOCH=$given_time" "$given_time"
else
    fail "the builds with SOURCE_DATE_EPOCH failed"
fi

finish
