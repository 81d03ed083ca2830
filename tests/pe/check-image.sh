#!/usr/bin/env bash
# Checks how a shipped Windows file (a DLL or the checker) lets Windows place and unwind it:
# ASLR and DEP asked for, a relocation directory that Windows can move the image with, and in a
# 64-bit file the function table (.pdata) by which Windows unwinds through its frames.
# Usage: check-image.sh OBJDUMP FILE. OSTRELL_ARCH=x64 in the environment checks a 64-bit file.
#
# Windows moves an image away from its preferred address, at random (ASLR) or because the
# address is taken, only by its relocation directory: without one it always loads at one known
# address, whatever DYNAMIC_BASE says. x86-64 Windows unwinds a frame by the function table's
# entry for it: a function that moves the stack pointer or calls another must have one, or an
# exception raised below it (in a Windows call, by a debugger, for a crash dump) cannot reach
# the caller's handler.
set -u
arch=${OSTRELL_ARCH:-x86}
objdump=$1 file=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok:   $*"; }

[ -f "$file" ] || { echo "FAIL: $file does not exist"; exit 1; }
headers=$(perl "$(dirname "$0")/pe-headers.pl" "$file") || { echo "FAIL: cannot read $file as PE"; exit 1; }
value() { awk -v key="$1" '$1 == key { sub(/^[^ ]+ /, ""); print; exit }' <<<"$headers"; }

wanted="dynamic-base nx-compat" fixup=highlow
[ "$arch" = x64 ] && wanted="high-entropy-va dynamic-base nx-compat" fixup=dir64
missing=""
for flag in $wanted; do
    grep -qw -- "$flag" <<<"$(value dll-characteristics)" || missing+=" $flag"
done
[ -z "$missing" ] && pass "asks for $wanted" || fail "does not ask for$missing"
grep -qw relocs-stripped <<<"$(value characteristics)" \
    && fail "marked as having its relocations stripped" || pass "relocations not stripped"

# The relocation directory: at least one fixup, each of this architecture's pointer type and
# each inside one of the image's sections.
read -r _ relocation_bytes <<<"$(value relocation-directory)"
fixups=$(awk '$1 == "relocation"' <<<"$headers")
if [ "${relocation_bytes:-0}" -eq 0 ] || [ -z "$fixups" ]; then
    fail "no relocation directory: Windows can't load it anywhere but at its preferred address"
else
    misplaced=$(awk -v type="$fixup" -v bytes="$([ "$arch" = x64 ] && echo 8 || echo 4)" '
        $1 == "section" { start[++n] = $3; stop[n] = $3 + ($4 > $6 ? $4 : $6) }
        $1 == "relocation" {
            if ($2 != type) { print $2 " at " $3; next }
            for (i = 1; i <= n; ++i) if ($3 >= start[i] && $3 + bytes <= stop[i]) next
            print "outside every section at " $3
        }' <<<"$headers")
    [ -z "$misplaced" ] \
        && pass "relocation directory of $relocation_bytes bytes, $(wc -l <<<"$fixups") $fixup fixup(s)" \
        || fail "fixups that are not $fixup pointers inside a section: $(tr '\n' ' ' <<<"$misplaced")"
fi

if [ "$arch" = x64 ]; then
    read -r _ table_bytes <<<"$(value exception-directory)"
    functions=$(awk '$1 == "function" {print $2, $3}' <<<"$headers")
    if [ "${table_bytes:-0}" -eq 0 ] || [ -z "$functions" ]; then
        fail "no function table (.pdata): Windows can't unwind through its frames"
    else
        # The entries in order, none empty or overlapping another, each inside a code section.
        disorder=$(awk '
            $1 == "section" && / code/ { start[++n] = $3; stop[n] = $3 + $4 }
            $1 == "function" {
                if ($3 <= $2) print "empty " $2
                if ($2 < previous_end) print "out of order or overlapping at " $2
                previous_end = $3
                inside = 0
                for (i = 1; i <= n; ++i) if ($2 >= start[i] && $3 <= stop[i]) inside = 1
                if (!inside) print "outside the code at " $2
            }' <<<"$headers")
        [ -z "$disorder" ] && pass "function table of $(wc -l <<<"$functions") entries, in order" \
            || fail "function table: $(tr '\n' ' ' <<<"$disorder")"
        # The entry point and every export begin an entry.
        starts=$(awk '$1 == "entry-point" {print "entry-point", $2} $1 == "export" {print $2, $4}' \
                     <<<"$headers")
        uncovered=""
        while read -r name rva; do
            grep -q "^$rva " <<<"$functions" || uncovered+=" $name"
        done <<<"$starts"
        [ -z "$uncovered" ] && pass "the entry point and every export have an entry" \
            || fail "without a function table entry:$uncovered"
        # No code outside the entries moves the stack pointer or calls: such code would be a
        # function without an entry. (Import thunks jump; padding does neither.)
        image_base=$(value image-base)
        ranges=$(awk -v base="$image_base" '{printf "%.0f %.0f\n", base + $1, base + $2}' \
                     <<<"$functions")
        unlisted=$("$objdump" -d -M intel --no-show-raw-insn "$file" | awk '
            function hex(text,   i, number) {
                for (i = 1; i <= length(text); ++i)
                    number = number * 16 + index("0123456789abcdef", substr(text, i, 1)) - 1
                return number
            }
            NR == FNR { begin[++n] = $1; end[n] = $2; next }
            /^ *[0-9a-f]+:\t/ {
                address = $1; sub(/:$/, "", address)
                text = $0; sub(/^ *[0-9a-f]+:\t/, "", text)
                split(text, t, /[ \t,]+/)
                if (!(t[1] ~ /^(call|push|pushf|pushfq|enter)$/ ||
                      (t[1] ~ /^(sub|add|and|lea|mov)$/ && t[2] == "rsp"))) next
                location = hex(address)
                for (i = 1; i <= n; ++i) if (location >= begin[i] && location < end[i]) next
                print address ": " text
            }' <(echo "$ranges") -)
        [ -z "$unlisted" ] && pass "no call and no stack allocation outside the table's functions" \
            || fail "code outside the function table that calls or moves the stack pointer:"$'\n'"$unlisted"
    fi
fi

if [ "$failures" -ne 0 ]; then echo "$failures check(s) failed"; exit 1; fi
echo "all checks passed"
