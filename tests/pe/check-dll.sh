#!/usr/bin/env bash
# Checks a built DLL of the SDK as a file: what it is, what it exports and imports, which
# Windows it can load on, how large it is, and that its one export cleans its one argument off
# the stack. Usage: check-dll.sh OBJDUMP DLL MAX_BYTES [EXPORT [DLL:FUNCTION...]]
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
# finds the function in either, FreeLibrary gives shell32 back.
allowed_imports="
KERNEL32.dll:CloseHandle KERNEL32.dll:CreateFileA KERNEL32.dll:DisableThreadLibraryCalls
KERNEL32.dll:FreeLibrary KERNEL32.dll:GetFileSize KERNEL32.dll:GetPrivateProfileIntA
KERNEL32.dll:GetPrivateProfileStringA KERNEL32.dll:GetProcAddress KERNEL32.dll:GetProcessHeap
KERNEL32.dll:GetModuleHandleA KERNEL32.dll:GetSystemDirectoryA
KERNEL32.dll:GetVersionExA KERNEL32.dll:HeapAlloc KERNEL32.dll:HeapFree
KERNEL32.dll:LoadLibraryA KERNEL32.dll:ReadFile
ADVAPI32.dll:RegCloseKey ADVAPI32.dll:RegOpenKeyExA ADVAPI32.dll:RegQueryValueExA
$extra_imports"

[ -f "$dll" ] || { echo "FAIL: $dll does not exist"; exit 1; }
headers=$("$objdump" -p "$dll") || { echo "FAIL: objdump cannot read $dll"; exit 1; }
file_header=$("$objdump" -f "$dll")

if [ "$arch" = x64 ]; then
    format=pei-x86-64 format_name="PE32+ for x86-64" oldest_major=5 oldest_minor=2
    ret='ret *$' ret_name=ret
else
    format=pei-i386 format_name="PE32 for Intel 80386" oldest_major=4 oldest_minor=0
    ret='ret +\$0x4$' ret_name='ret $0x4'
fi
grep -q "file format $format\$" <<<"$file_header" && pass "$format_name" || fail "not $format_name"
grep -Eq '^Characteristics .*' <<<"$headers" && grep -q 'DLL' <<<"$headers" \
    && pass "a DLL" || fail "not marked as a DLL"

subsystem_major=$(awk '/^MajorSubsystemVersion/ {print $2}' <<<"$headers")
subsystem_minor=$(awk '/^MinorSubsystemVersion/ {print $2}' <<<"$headers")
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
signature=$(awk '/^Entry 4 .*Security Directory/ {print $4}' <<<"$headers")
signature_bytes=$((0x${signature:-0}))
size=$((size - signature_bytes))
signed_note=""
[ "$signature_bytes" -eq 0 ] || signed_note=" without its $signature_bytes-byte signature"
[ "$size" -le "$max_bytes" ] && pass "$size bytes$signed_note (limit $max_bytes)" \
    || fail "$size bytes$signed_note, over the limit of $max_bytes"

# Export table: the module's name, then exactly one name at ordinal 1.
grep -q "^Name .*$module_name" <<<"$headers" && pass "export list names $module_name" \
    || fail "export list does not name $module_name"
exports=$(awk '/\[Ordinal\/Name Pointer\] Table/ {on=1; next} on && NF==0 {on=0} on {print}' <<<"$headers")
if [ "$(wc -l <<<"$exports")" -eq 1 ] && grep -Eq "\[\s*0\] $export_name\$" <<<"$exports"; then
    pass "one export, $export_name, undecorated"
else
    fail "exports are not exactly $export_name: $exports"
fi
ordinal_base=$(awk '/^Ordinal Base/ {print $3}' <<<"$headers")
[ "$ordinal_base" = 1 ] && pass "at ordinal 1" || fail "ordinal base is $ordinal_base, not 1"

# Imports: every DLL and function must be on the list above.
imports=$(awk '
    /^\tDLL Name:/ {dll=$3; next}
    /export table/ {dll=""}
    dll != "" && /^\t[0-9a-f]+\t *[0-9]+ +[A-Za-z_]/ {print dll ":" $NF}' <<<"$headers" | sort -u)
[ -n "$imports" ] || fail "no imports found (objdump output changed?)"
for import in $imports; do
    grep -qiw -- "$import" <<<"$allowed_imports" && pass "imports $import" || fail "imports $import"
done

# The export's address, then its first return instruction: stdcall with one argument.
image_base=$(awk '/^ImageBase/ {print $2}' <<<"$headers")
export_rva=$(awk '/\+base\[ *1\] .* Export RVA$/ {print $(NF-2); exit}' <<<"$headers")
if [ -n "$export_rva" ] && [ -n "$image_base" ]; then
    start=$(printf '0x%x' $((0x$image_base + 0x$export_rva)))
    first_ret=$("$objdump" -d --start-address="$start" "$dll" | grep -m1 -E '\sret')
    grep -Eq "$ret" <<<"$first_ret" && pass "export returns with $ret_name" \
        || fail "export's first return is not $ret_name: $first_ret"
else
    fail "cannot find the export's address"
fi

# No writable data of the module's own: no mutable global or static state.
sections=$("$objdump" -h "$dll")
mutable_sections=0
while read -r _ name size_hex _; do
    case "$name" in
        .data|.bss|.tls|.CRT)
            if [ $((0x$size_hex)) -ne 0 ]; then
                fail "section $name holds $((0x$size_hex)) bytes of mutable data"
                mutable_sections=$((mutable_sections + 1))
            fi ;;
    esac
done < <(grep -E '^\s+[0-9]+ \.' <<<"$sections")
[ "$mutable_sections" -eq 0 ] && pass "no mutable global or static data"

if [ "$failures" -ne 0 ]; then echo "$failures check(s) failed"; exit 1; fi
echo "all checks passed"
