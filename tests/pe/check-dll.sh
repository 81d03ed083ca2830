#!/usr/bin/env bash
# Checks a built DLL of the SDK as a file: what it is, what it exports and imports, which
# Windows it can load on, how large it is, that its one export cleans its one argument off
# the stack, and how Windows places and unwinds it (check-image.sh). Usage: check-dll.sh OBJDUMP DLL MAX_BYTES [EXPORT [DLL:FUNCTION...]]
# EXPORT is the one export (OstrellCompatibilityCheck unless given); the DLL:FUNCTION pairs are
# imports allowed beside the KERNEL32 and ADVAPI32 ones below. OSTRELL_ARCH=x64 in the
# environment checks a 64-bit DLL: PE32+ for x86-64, Windows 5.2 (XP x64, Server 2003) or
# older, a plain ret (x86-64 has one calling convention, in which the caller cleans up).
set -u
arch=${OSTRELL_ARCH:-x86}
objdump=$1 dll=$2 max_bytes=$3 export_name=${4:-OstrellCompatibilityCheck}
shift $(($# < 4 ? $# : 4))
extra_imports="$*"
module_name=$(basename "$dll")
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok:   $*"; }

# Functions of KERNEL32 and ADVAPI32 that Windows 95 and NT 4.0 already had and that the module
# calls. Anything else would keep the module from loading on the oldest systems. The ones that
# are newer (SHGetFolderPathA, IsWow64Process) are looked up at run time: GetSystemDirectoryA
# and LoadLibraryA find the system's shell32, GetModuleHandleA finds KERNEL32, GetProcAddress
# finds the function in either, FreeLibrary gives shell32 back. Windows 95's CreateFileW is a
# stub that fails; the module calls it on the NT family only.
allowed_imports="
KERNEL32.dll:CloseHandle KERNEL32.dll:CreateFileA KERNEL32.dll:CreateFileW
KERNEL32.dll:DisableThreadLibraryCalls
KERNEL32.dll:FreeLibrary KERNEL32.dll:GetFileSize KERNEL32.dll:GetPrivateProfileIntA
KERNEL32.dll:GetPrivateProfileStringA KERNEL32.dll:GetProcAddress KERNEL32.dll:GetProcessHeap
KERNEL32.dll:GetModuleHandleA KERNEL32.dll:GetSystemDirectoryA KERNEL32.dll:GetVersion
KERNEL32.dll:GetVersionExA KERNEL32.dll:HeapAlloc KERNEL32.dll:HeapFree
KERNEL32.dll:LoadLibraryA KERNEL32.dll:MultiByteToWideChar KERNEL32.dll:ReadFile
KERNEL32.dll:WideCharToMultiByte
ADVAPI32.dll:RegCloseKey ADVAPI32.dll:RegOpenKeyExA ADVAPI32.dll:RegQueryValueExA
$extra_imports"

[ -f "$dll" ] || { echo "FAIL: $dll does not exist"; exit 1; }
headers=$(perl "$(dirname "$0")/pe-headers.pl" "$dll") || { echo "FAIL: cannot read $dll as PE"; exit 1; }
# value KEYWORD: the rest of the first line of the headers that starts with KEYWORD.
value() { awk -v key="$1" '$1 == key { sub(/^[^ ]+ /, ""); print; exit }' <<<"$headers"; }

if [ "$arch" = x64 ]; then
    format=PE32+ machine=amd64 format_name="PE32+ for x86-64" oldest_major=5 oldest_minor=2
    ret='ret *$' ret_name=ret
else
    format=PE32 machine=i386 format_name="PE32 for Intel 80386" oldest_major=4 oldest_minor=0
    ret='ret +\$0x4$' ret_name='ret $0x4'
fi
[ "$(value format)" = "$format" ] && [ "$(value machine)" = "$machine" ] && pass "$format_name" \
    || fail "not $format_name: $(value format) $(value machine)"
grep -qw dll <<<"$(value characteristics)" && pass "a DLL" || fail "not marked as a DLL"

subsystem=$(value subsystem-version)
subsystem_major=${subsystem%.*} subsystem_minor=${subsystem#*.}
if [ "${subsystem_major:-99}" -lt "$oldest_major" ] ||
   { [ "${subsystem_major:-99}" -eq "$oldest_major" ] &&
     [ "${subsystem_minor:-99}" -le "$oldest_minor" ]; }; then
    pass "subsystem version $subsystem_major.$subsystem_minor"
else
    fail "subsystem version $subsystem_major.$subsystem_minor is above $oldest_major.$oldest_minor"
fi

# The limit is on the module as built: an Authenticode signature appends a certificate table
# whose size is the signer's (the certificate chain), so a signed file is measured without it.
size=$(stat -c %s "$dll")
read -r _ signature_bytes <<<"$(value security-directory)"
size=$((size - ${signature_bytes:-0}))
signed_note=""
[ "${signature_bytes:-0}" -eq 0 ] || signed_note=" without its $signature_bytes-byte signature"
[ "$size" -le "$max_bytes" ] && pass "$size bytes$signed_note (limit $max_bytes)" \
    || fail "$size bytes$signed_note, over the limit of $max_bytes"

# Export table: the module's name, then exactly one name at ordinal 1.
[ "$(value export-module)" = "$module_name" ] && pass "export list names $module_name" \
    || fail "export list names $(value export-module), not $module_name"
exports=$(awk '$1 == "export"' <<<"$headers")
read -r _ exported ordinal export_rva <<<"$exports"
if [ "$(wc -l <<<"$exports")" -eq 1 ] && [ "$exported" = "$export_name" ]; then
    pass "one export, $export_name, undecorated"
else
    fail "exports are not exactly $export_name: $exports"
fi
[ "$(value export-ordinal-base)" = 1 ] && [ "$ordinal" = 1 ] && pass "at ordinal 1" \
    || fail "ordinal base $(value export-ordinal-base), export at ordinal $ordinal, not 1"

# The export is code: an address inside the export directory names another DLL's function (a
# forwarder, a text) to every loader, which would look for it there instead of calling it. The
# layout scripts let the directory count the constants after the table
# (ostrellapi/module-x86.ld), so its size is what tells the two apart.
read -r directory_rva directory_bytes <<<"$(value export-directory)"
in_code=$(awk -v rva="${export_rva:-0}" '
    $1 == "section" && / code/ && rva >= $3 && rva < $3 + $4 { print "yes" }' <<<"$headers")
if [ -n "${export_rva:-}" ] && [ -n "$in_code" ] && { [ "$export_rva" -lt "${directory_rva:-0}" ] ||
        [ "$export_rva" -ge $((${directory_rva:-0} + ${directory_bytes:-0})) ]; }; then
    pass "the export is code, outside the export directory"
else
    fail "the export at ${export_rva:-none} is not code outside the export directory" \
        "(${directory_rva:-0}, ${directory_bytes:-0} bytes): loaders would take it as a forwarder"
fi

# Imports: every DLL and function must be on the list above.
imports=$(awk '$1 == "import" {print $2 ":" $3}' <<<"$headers" | sort -u)
[ -n "$imports" ] || fail "no imports found"
for import in $imports; do
    grep -qiw -- "$import" <<<"$allowed_imports" && pass "imports $import" || fail "imports $import"
done

# Where the loader writes the addresses it binds the imports to: in a writable section, or in
# read-only data inside the import address table's directory, whose pages the loader makes
# writable while it binds. Windows NT's loader has done so since NT 3.51, and Windows 98's
# takes such modules too: Microsoft's linker has kept the table in .rdata since Visual C++ .NET,
# whose programs ran on both. Debian 12's ld puts the 32-bit module's table in a writable
# .idata, Debian 13's ld 2.44 makes .idata read-only (ostrellapi/module-x86.ld keeps the
# section ld makes); the 64-bit module's script puts it in read-only .edata.
read -r iat_start iat_bytes <<<"$(value import-address-directory)"
iat_start=${iat_start:-0} iat_stop=$((${iat_start:-0} + ${iat_bytes:-0}))
unwritable=$(awk -v iat_start="$iat_start" -v iat_stop="$iat_stop" '
    $1 == "section" { start[++n] = $3; stop[n] = $3 + $4; writable[n] = / writable/ }
    $1 == "import-addresses" {
        if (iat_stop > iat_start && $3 >= iat_start && $3 + $4 <= iat_stop) next
        for (i = 1; i <= n; ++i) if ($3 >= start[i] && $3 + $4 <= stop[i] && writable[i]) next
        print $2
    }' <<<"$headers")
[ -z "$unwritable" ] && pass "the loader may write every import address" \
    || fail "import addresses the loader may not write: $(tr '\n' ' ' <<<"$unwritable")"

# The export's address, then its first return instruction: stdcall with one argument.
image_base=$(value image-base)
if [ -n "${export_rva:-}" ] && [ -n "$image_base" ]; then
    start=$(printf '0x%x' $((image_base + export_rva)))
    first_ret=$("$objdump" -d --start-address="$start" "$dll" | grep -m1 -E '\sret')
    grep -Eq "$ret" <<<"$first_ret" && pass "export returns with $ret_name" \
        || fail "export's first return is not $ret_name: $first_ret"
else
    fail "cannot find the export's address"
fi

# No writable data of the module's own: no mutable global or static state.
mutable_sections=0
while read -r _ name _ size _; do
    case "$name" in
        .data|.bss|.tls|.CRT)
            if [ "$size" -ne 0 ]; then
                fail "section $name holds $size bytes of mutable data"
                mutable_sections=$((mutable_sections + 1))
            fi ;;
    esac
done < <(awk '$1 == "section"' <<<"$headers")
[ "$mutable_sections" -eq 0 ] && pass "no mutable global or static data"

# How Windows places and unwinds it: ASLR, DEP, the relocations, the x86-64 function table.
image=$(bash "$(dirname "$0")/check-image.sh" "$objdump" "$dll")
grep -v -e '^all checks passed$' -e 'check(s) failed$' <<<"$image"
failures=$((failures + $(grep -c '^FAIL' <<<"$image")))

if [ "$failures" -ne 0 ]; then echo "$failures check(s) failed"; exit 1; fi
echo "all checks passed"
