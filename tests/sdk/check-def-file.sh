#!/usr/bin/env bash
# An author's own import library, made from the SDK's lib/ostrellapi.def (lib/x64/ for 64-bit
# programs) with each tool's defaults: binutils' dlltool as it comes, dlltool -k (which the
# 1.0.0 pages named), and llvm-dlltool, which writes the Microsoft format as `lib /def` does.
# caller.c is linked with each library and run under Wine beside the SDK's DLL: it must start,
# call the export and print the answer of a machine without Firefox. A library that imports a
# name the DLL does not export links, and then stops the program at its start ("unimplemented
# function ostrellapi.dll.OstrellCompatibilityCheck@4" under Wine).
# Usage: check-def-file.sh CMAKE BUILD_DIR CC LLVM_DLLTOOL RUN_IN_PREFIX PRISTINE PRISTINE_WIN64
set -u
cmake=$1 build=$2 cc=$3 llvm_dlltool=$4 run_in_prefix=$5 pristine=$6 pristine64=$7
source "$(dirname "$0")/checks.sh"

make_work deffile
sdk=$work/sdk
"$cmake" --install "$build" --prefix "$sdk" >"$work/install.log" 2>&1 \
    || { cat "$work/install.log"; echo "FAIL: cmake --install failed"; exit 1; }
cc64=${cc/i686-w64-mingw32/x86_64-w64-mingw32}
dlltool=${cc%-gcc}-dlltool
dlltool64=${cc64%-gcc}-dlltool

# The libraries: architecture, the tool's line (run in the SDK's lib folder of that
# architecture, the library written as OUT), and what the caller must import from the DLL.
# x86 imports ordinal 1 (the .def says why); x86-64 decorates nothing and imports the name.
rows=(
    "x86|$dlltool -d ostrellapi.def -l OUT|#1"
    "x86|$dlltool -k -d ostrellapi.def -l OUT|#1"
    "x86|$llvm_dlltool -m i386 -d ostrellapi.def -l OUT|#1"
    "x64|$dlltool64 -d ostrellapi.def -l OUT|OstrellCompatibilityCheck"
    "x64|$llvm_dlltool -m i386:x86-64 -d ostrellapi.def -l OUT|OstrellCompatibilityCheck"
)
index=0
for row in "${rows[@]}"; do
    IFS='|' read -r arch line imported <<<"$row"
    index=$((index + 1))
    if [ "$arch" = x86 ]; then
        lib=$sdk/lib compiler=$cc dll=$sdk/bin/ostrellapi.dll prefix=$pristine
    else
        lib=$sdk/lib/x64 compiler=$cc64 dll=$sdk/bin/x64/ostrellapi.dll prefix=$pristine64
    fi
    shown=${line/OUT/mine.lib}
    name="[$index] $arch: $(basename "${shown%% *}") ${shown#* }"
    run=$work/run$index
    mkdir -p "$run"
    library=$run/mine.lib
    # shellcheck disable=SC2086 # the line is the tool and its arguments
    if ! (cd "$lib" && ${line/OUT/$library}) >"$work/out.log" 2>&1; then
        fail "$name: the library is not made: $(tail -n 3 "$work/out.log" | tr '\n' ' ')"
        continue
    fi
    if ! "$compiler" -Wall -Wextra -Werror "$sdk/examples/c/caller.c" -I "$sdk/include" \
            "$library" -o "$run/caller.exe" >"$work/out.log" 2>&1; then
        fail "$name: caller.c does not link with it: $(tail -n 3 "$work/out.log" | tr '\n' ' ')"
        continue
    fi
    table=$(perl "$(dirname "$0")/../pe/pe-headers.pl" "$run/caller.exe" \
                | awk '$1 == "import" && $2 == "ostrellapi.dll" {print $3}')
    [ "$table" = "$imported" ] \
        || fail "$name: the caller imports '${table:-nothing}' from ostrellapi.dll, not $imported"
    cp "$dll" "$run/" || { fail "$name: cannot copy the DLL beside the caller"; continue; }
    status=0
    bash "$run_in_prefix" "$prefix" "$run/caller.exe" >"$work/out.log" 2>&1 || status=$?
    answer=$(tr -d '\r' <"$work/out.log" | grep -m 1 '^OstrellCompatibilityCheck returned')
    if [ "$status" -eq 0 ] && [ "$answer" = "OstrellCompatibilityCheck returned 1, flags 0x00000000" ]; then
        pass "$name: caller.c links, starts and prints \"$answer\""
    else
        fail "$name: caller.c exits $status: $(grep -v '^\s*$' "$work/out.log" | head -n 3 | tr '\n' ' ')"
    fi
done

finish
