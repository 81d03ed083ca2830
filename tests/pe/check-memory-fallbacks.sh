#!/usr/bin/env bash
# Checks the memset and memcpy that a module without a C runtime brings along, on the objects it
# is linked from: names the objects whose code calls either (the compiler emits such calls for
# zero-initialisers and struct copies), and fails unless exactly one object defines both and
# their bodies call nothing. A loop that the compiler's loop-pattern detection made into a call
# of memset or memcpy would call itself until the stack ran out, at the first call.
# Usage: check-memory-fallbacks.sh NM OBJDUMP OBJECTS, OBJECTS one argument or several, a list
# separated by semicolons (as CMake gives $<TARGET_OBJECTS:...>) or by spaces.
set -u
nm=$1 objdump=$2
shift 2
objects=()
for argument in "$@"; do
    IFS=';' read -r -a listed <<<"$argument"
    objects+=("${listed[@]}")
done
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok:   $*"; }

# C names carry a leading underscore on 32-bit Windows, none elsewhere.
functions="memset memcpy"
symbol() { "$nm" "$1" 2>/dev/null | awk -v want="$2" -v kind="$3" '
    ($(NF) == want || $(NF) == "_" want) && $(NF-1) == kind {print $(NF); exit}'; }

fallback="" defined_in=0
for object in "${objects[@]}"; do
    [ -f "$object" ] || { fail "$object does not exist"; continue; }
    defines=0
    for function in $functions; do
        [ -n "$(symbol "$object" "$function" T)" ] && defines=$((defines + 1))
        if [ -n "$(symbol "$object" "$function" U)" ]; then
            echo "note: $(basename "$object") calls $function"
        fi
    done
    if [ "$defines" -eq 2 ]; then
        fallback=$object
        defined_in=$((defined_in + 1))
    elif [ "$defines" -eq 1 ]; then
        fail "$(basename "$object") defines only one of $functions"
    fi
done
[ "$defined_in" -eq 1 ] && pass "memset and memcpy defined in $(basename "$fallback")" \
    || fail "memset and memcpy are defined in $defined_in objects, not one"

# The fallbacks' bodies: no call and no relocation of any kind, a tail call to memset or memcpy
# (a jmp) included. objdump -dr prints a relocation under the instruction that holds it, as
# "<offset>: <TYPE> <symbol>" after the instruction lines' "<offset>:<tab>".
calls_out='[[:space:]]call|^[[:space:]]+[0-9a-f]+: [A-Z]'
if [ -n "$fallback" ]; then
    for function in $functions; do
        name=$(symbol "$fallback" "$function" T)
        body=$("$objdump" -dr --no-show-raw-insn "$fallback" | awk -v name="<$name>:" '
            $2 == name {on=1; next} on && /^[0-9a-f]+ <.*>:$/ {on=0} on {print}')
        [ -n "$body" ] || { fail "no code found for $function"; continue; }
        # A call of itself in tail position can come out as a jump back to its own first byte.
        if grep -Eq "$calls_out|[[:space:]]j[a-z]+[[:space:]]+[0-9a-f]+ <$name>\$" <<<"$body"; then
            fail "$function calls out or itself: $(grep -E "$calls_out|<$name>\$" <<<"$body" |
                head -3 | tr -s ' \t' ' ')"
        else
            pass "$function calls nothing"
        fi
    done
fi

if [ "$failures" -eq 0 ]; then
    echo "all memory fallback checks passed"
else
    echo "$failures check(s) failed"
    exit 1
fi
