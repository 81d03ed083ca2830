#!/usr/bin/env bash
# The checker's imports: KERNEL32 alone, and of it only functions that Windows 95 and NT 4.0
# already had, so the checker starts wherever the module answers (--explain included). What may
# be missing there (LoadLibraryW) is looked up at run time. Usage: check-checker-imports.sh EXE
set -u
file=$1
allowed="
CloseHandle CreateFileA ExitProcess FreeLibrary GetCommandLineA GetConsoleOutputCP GetFileSize
GetLastError GetModuleFileNameA GetModuleHandleA GetOEMCP GetProcAddress GetProcessHeap
GetStdHandle HeapAlloc HeapFree HeapReAlloc LoadLibraryA MultiByteToWideChar ReadFile
SetFilePointer SetLastError VirtualProtect WideCharToMultiByte WriteFile"
[ -f "$file" ] || { echo "FAIL: $file does not exist"; exit 1; }
headers=$(perl "$(dirname "$0")/pe-headers.pl" "$file") || { echo "FAIL: cannot read $file as PE"; exit 1; }
imports=$(awk '$1 == "import" {print $2 ":" $3}' <<<"$headers" | sort -u)
[ -n "$imports" ] || { echo "FAIL: no imports found"; exit 1; }
failures=0
for import in $imports; do
    dll=${import%%:*} function=${import#*:}
    if [ "${dll,,}" = kernel32.dll ] && grep -qw -- "$function" <<<"$allowed"; then
        echo "ok:   imports $import"
    else
        echo "FAIL: imports $import, which is not on the list of Windows 95's and NT 4.0's"
        failures=$((failures + 1))
    fi
done
if [ "$failures" -ne 0 ]; then echo "$failures check(s) failed"; exit 1; fi
echo "all checks passed"
