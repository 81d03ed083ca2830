#!/usr/bin/env bash
# The SDK's CMake package, lib/cmake/Ostrell, as an author's project takes it: cmake-consumer/
# configured with nothing but the SDK's folder as CMAKE_PREFIX_PATH and mingw-w64's compiler of
# each architecture, built, and run under Wine in a prefix of that architecture. Ostrell::ostrellapi
# must name the DLL, the import library and the include folder of the build's architecture, the
# DLL it copies beside the program must be that architecture's, and the program must call it.
# The version file takes a version of the same major number up to the SDK's own, and refuses
# the next minor and the next major version.
# Usage: check-cmake-package.sh CMAKE BUILD_DIR CC PACKAGE_NAME RUN_IN_PREFIX PRISTINE PRISTINE_WIN64
set -u
cmake=$1 build=$2 cc=$3 package=$4 run_in_prefix=$5 pristine=$6 pristine64=$7
here=$(cd "$(dirname "$0")" && pwd)
source "$here/checks.sh"

make_work cmake
sdk=$work/sdk
"$cmake" --install "$build" --prefix "$sdk" >"$work/install.log" 2>&1 \
    || { cat "$work/install.log"; echo "FAIL: cmake --install failed"; exit 1; }
version=${package#Ostrell-}
version=${version%-win32}
IFS=. read -r major minor _ <<<"$version"

# configure NAME COMPILER WANTED: the consumer configured in $work/NAME; the status is cmake's.
configure() {
    "$cmake" -S "$here/cmake-consumer" -B "$work/$1" -DCMAKE_SYSTEM_NAME=Windows \
        -DCMAKE_C_COMPILER="$2" -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$sdk" \
        -DOSTRELL_WANTED="$3" >"$work/$1.log" 2>&1
}

# The architectures: the compiler, the SDK's folders of that architecture, the pristine prefix.
cc64=${cc/i686-w64-mingw32/x86_64-w64-mingw32}
rows=(
    "32|$cc|bin|lib|$pristine"
    "64|$cc64|bin/x64|lib/x64|$pristine64"
)
for row in "${rows[@]}"; do
    IFS='|' read -r bits compiler bin lib prefix <<<"$row"
    name="$bits-bit, $(basename "$compiler")"
    if ! configure "build$bits" "$compiler" "$major.$minor"; then
        fail "$name: find_package(Ostrell $major.$minor CONFIG REQUIRED) fails: $(grep -A 3 'Error' "$work/build$bits.log" | head -n 4 | tr '\n' ' ')"
        continue
    fi
    pass "$name: find_package(Ostrell $major.$minor CONFIG REQUIRED) with CMAKE_PREFIX_PATH=SDK"
    declare -A expected=(
        [location]=$sdk/$bin/ostrellapi.dll
        [import_library]=$sdk/$lib/libostrellapi.dll.a
        [include]=$sdk/include
        [dll]=$sdk/$bin/ostrellapi.dll
        [checker]=$sdk/$bin/ostrell-check.exe
        [msi_dll]=$sdk/bin/ostrellmsi.dll
        [version]=$version
    )
    if ! "$cmake" --build "$work/build$bits" >"$work/build$bits.log" 2>&1; then
        fail "$name: the consumer does not build: $(grep -m 3 -E 'error|Error' "$work/build$bits.log" | tr '\n' ' ')"
        continue
    fi
    wrong=()
    for key in "${!expected[@]}"; do
        got=$(sed -n "s/^$key=//p" "$work/build$bits/the-paths.txt")
        [ "$got" = "${expected[$key]}" ] || wrong+=("$key is '$got', not '${expected[$key]}'")
    done
    if [ "${#wrong[@]}" -eq 0 ]; then
        pass "$name: Ostrell::ostrellapi is $bin/ostrellapi.dll with $lib/libostrellapi.dll.a and include/; Ostrell_DLL, Ostrell_CHECKER, Ostrell_MSI_DLL, Ostrell_VERSION $version"
    else
        fail "$name: ${wrong[*]}"
    fi
    cmp -s "$work/build$bits/ostrellapi.dll" "$sdk/$bin/ostrellapi.dll" \
        && pass "$name: the build copied $bin/ostrellapi.dll beside consumer.exe" \
        || fail "$name: beside consumer.exe is not $bin/ostrellapi.dll"
    status=0
    bash "$run_in_prefix" "$prefix" "$work/build$bits/consumer.exe" >"$work/out.log" 2>&1 || status=$?
    output=$(tr -d '\r' <"$work/out.log")
    if [ "$status" -eq 0 ] && grep -qx "header $version, $bits-bit" <<<"$output" \
            && grep -qx 'OstrellCompatibilityCheck returned 1, flags 0x00000000' <<<"$output"; then
        pass "$name: consumer.exe runs under Wine: $(tr '\n' ';' <<<"$output")"
    else
        fail "$name: consumer.exe exits $status: $(head -n 3 <<<"$output" | tr '\n' ' ')"
    fi
done

# The versions asked for: taken (yes) or refused (no) by OstrellConfigVersion.cmake.
versions=("$major.0|yes" "$major.$minor.0|yes" "$major.$((minor + 1))|no" "$((major + 1)).0|no")
for row in "${versions[@]}"; do
    IFS='|' read -r wanted taken <<<"$row"
    status=0
    configure "wanted-$wanted" "$cc" "$wanted" || status=$?
    if [ "$taken" = yes ] && [ "$status" -eq 0 ]; then
        pass "find_package(Ostrell $wanted) takes SDK $version"
    elif [ "$taken" = no ] && [ "$status" -ne 0 ] \
            && grep -q "OstrellConfig.cmake, version: $version" "$work/wanted-$wanted.log"; then
        pass "find_package(Ostrell $wanted) refuses SDK $version, and names it"
    else
        fail "find_package(Ostrell $wanted): cmake exits $status, expected $( [ "$taken" = yes ] && echo success || echo a refusal): $(grep -A 4 'Error' "$work/wanted-$wanted.log" | head -n 5 | tr '\n' ' ')"
    fi
done

finish
