#!/usr/bin/env bash
# Checks the two import libraries as files, and what the callers linked with them import.
# Usage: check-import-libraries.sh READOBJ NM MINGW_LIB MSVC_LIB CALLER_MINGW CALLER_LIB
#
# A caller compiled against ostrellapi.h asks for _OstrellCompatibilityCheck@4 (through
# __imp__OstrellCompatibilityCheck@4, since the header says dllimport); the DLL exports the name
# undecorated. So each library must define the decorated symbols and import the plain name.
set -u
# OSTRELL_ARCH=x64 in the environment checks the 64-bit libraries: x86-64 decorates nothing,
# so they define OstrellCompatibilityCheck and __imp_OstrellCompatibilityCheck and import the
# name as it is.
readobj=$1 nm=$2 mingw_lib=$3 msvc_lib=$4 caller_mingw=$5 caller_lib=$6
arch=${OSTRELL_ARCH:-x86}
if [ "$arch" = x64 ]; then
    symbols_wanted="OstrellCompatibilityCheck __imp_OstrellCompatibilityCheck" name_type=name
else
    symbols_wanted="_OstrellCompatibilityCheck@4 __imp__OstrellCompatibilityCheck@4"
    name_type=undecorate
fi
source "$(dirname "$0")/checks.sh"

# The mingw library: GNU archive members with the decorated symbols. ld's own library of a
# --kill-at link would define _OstrellCompatibilityCheck instead and leave callers unlinked.
symbols=$("$nm" "$mingw_lib" 2>&1) || fail "$nm cannot read $mingw_lib: $symbols"
for symbol in $symbols_wanted; do
    grep -Eq "^[0-9a-f]+ [TI] $symbol\$" <<<"$symbols" && pass "$(basename "$mingw_lib") defines $symbol" \
        || fail "$(basename "$mingw_lib") does not define $symbol"
done
[ "$arch" = x64 ] || ! grep -Eq ' [TI] _OstrellCompatibilityCheck$' <<<"$symbols" \
    || fail "$(basename "$mingw_lib") defines the undecorated _OstrellCompatibilityCheck (ld's library?)"

# The Microsoft-format library: one short import record whose name type "undecorate" tells the
# linker to import the symbol's name without its _ prefix and @4 suffix.
imports=$("$readobj" --coff-imports "$msvc_lib" 2>&1) || fail "$readobj cannot read $msvc_lib: $imports"
record=$(awk '/^Format: COFF-import-file/ {on=1} on' <<<"$imports")
[ "$(grep -c '^Format: COFF-import-file' <<<"$imports")" -eq 1 ] \
    && pass "ostrellapi.lib holds one import record" \
    || fail "ostrellapi.lib does not hold exactly one import record: $imports"
grep -qx 'Type: code' <<<"$record" && pass "the record imports code" || fail "the record is not code: $record"
grep -qx "Name type: $name_type" <<<"$record" \
    && pass "the record imports the undecorated name (name type $name_type)" \
    || fail "the record's name type is not '$name_type' (llvm-dlltool without -k?): $record"
for symbol in $symbols_wanted; do
    grep -qx "Symbol: $symbol" <<<"$record" && pass "ostrellapi.lib defines $symbol" \
        || fail "ostrellapi.lib does not define $symbol: $record"
done

# What a linker made of each: the callers import ostrellapi.dll's undecorated name.
for caller in "$caller_mingw" "$caller_lib"; do
    table=$(perl "$(dirname "$0")/../pe/pe-headers.pl" "$caller" \
                | awk '$1 == "import" && $2 == "ostrellapi.dll" {print $3}')
    if [ "$table" = OstrellCompatibilityCheck ]; then
        pass "$(basename "$caller") imports OstrellCompatibilityCheck, and only it, from ostrellapi.dll"
    else
        fail "$(basename "$caller") imports from ostrellapi.dll: ${table:-nothing}"
    fi
done

finish
