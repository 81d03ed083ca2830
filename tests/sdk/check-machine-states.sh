#!/usr/bin/env bash
# The SDK's machine states (states/), applied as its page says: each with states/apply-state.sh
# in a fresh copy of the pristine 32-bit prefix, where the SDK's bin/ostrell-check.exe must give
# that state's flags and return value; then all of them in turn in one copy of the 64-bit prefix,
# asked by bin/x64/ostrell-check.exe, so a state applied over another is that state alone, in
# either registry view. The table below, the state folders and the page's table of states name
# the same states.
# Usage: check-machine-states.sh CMAKE BUILD_DIR PRISTINE PRISTINE_WIN64
set -u
cmake=$1 build=$2 pristine=$3 pristine64=$4
source "$(dirname "$0")/checks.sh"
wine=${WINE:-wine} wineserver=${WINESERVER:-wineserver}
export WINEDEBUG=-all WINEDLLOVERRIDES=winemenubuilder.exe=d
unset WINEARCH WINELOADER WINESERVER_PORT

make_work states
sdk=$work/sdk
"$cmake" --install "$build" --prefix "$sdk" >"$work/install.log" 2>&1 \
    || { cat "$work/install.log"; echo "FAIL: cmake --install failed"; exit 1; }

# State, then what the checker prints of it: the flag word and the return value.
rows=(
    "no-firefox|0x00000000|1"
    "firefox-140|0x00000001|0"
    "firefox-esr-only|0x00000001|0"
    "firefox-1.0|0x00000011|0"
    "firefox-140-extension|0x00000003|0"
    "firefox-3.6-cache|0x00000003|0"
    "product-key|0x00000003|0"
    "windows-nt40|0x00000008|0"
)

# The same states in the table, in the folder and on the page.
in_table=$(printf '%s\n' "${rows[@]}" | cut -d'|' -f1 | sort)
in_folder=$(cd "$sdk/states" && find . -mindepth 2 -maxdepth 2 -name machine.reg | cut -d/ -f2 | sort)
on_page=$(sed -n 's/^| `\([a-z0-9.-]*\)` |.*/\1/p' "$sdk/states/README.md" | sort)
[ "$in_folder" = "$in_table" ] && pass "the SDK's states/ holds the $(wc -l <<<"$in_table") states of the table" \
    || fail "states/ holds otherwise than the table: $(diff <(echo "$in_table") <(echo "$in_folder") | grep '^[<>]' | tr '\n' ' ')"
[ "$on_page" = "$in_table" ] && pass "states/README.md lists each of them" \
    || fail "states/README.md lists otherwise: $(diff <(echo "$in_table") <(echo "$on_page") | grep '^[<>]' | tr '\n' ' ')"

# A private copy of a pristine prefix, with its own server for as long as it is used.
start_prefix() {
    export WINEPREFIX=$work/prefix
    cp -a "$1" "$WINEPREFIX" && "$wineserver" -p
}
end_prefix() {
    "$wineserver" -k 2>/dev/null
    "$wineserver" -w 2>/dev/null
    rm -rf "$WINEPREFIX"
}

# ask NAME STATE FLAGS RETURN CHECKER: the state applied to the prefix in use, and CHECKER's
# answer compared with the row's.
ask() {
    local name=$1 state=$2 flags=$3 result=$4 checker=$5
    if ! WINE=$wine bash "$sdk/states/apply-state.sh" "$state" >"$work/apply.log" 2>&1; then
        fail "$name: apply-state.sh $state: $(tail -n 2 "$work/apply.log" | tr '\n' ' ')"
        return
    fi
    local answer got_flags got_result
    answer=$("$wine" "$checker" --json 2>&1 | tr -d '\r')
    got_flags=$(sed -n 's/.*"flagsHex":"\(0x[0-9A-F]*\)".*/\1/p' <<<"$answer")
    got_result=$(sed -n 's/.*"return":\([0-9-]*\).*/\1/p' <<<"$answer")
    if [ "$got_flags" = "$flags" ] && [ "$got_result" = "$result" ]; then
        pass "$name: $state gives flags $flags, return $result"
    else
        fail "$name: $state gives '$answer', expected flags $flags, return $result"
    fi
}

index=0
for row in "${rows[@]}"; do
    IFS='|' read -r state flags result <<<"$row"
    index=$((index + 1))
    if ! start_prefix "$pristine"; then
        fail "[$index] cannot copy $pristine"
        continue
    fi
    ask "[$index] a fresh 32-bit prefix, bin/ostrell-check.exe" "$state" "$flags" "$result" \
        "$sdk/bin/ostrell-check.exe"
    end_prefix
done

# Every state over the one before, from the last to the first, in one 64-bit prefix.
if start_prefix "$pristine64"; then
    for ((at = ${#rows[@]} - 1; at >= 0; at--)); do
        IFS='|' read -r state flags result <<<"${rows[$at]}"
        index=$((index + 1))
        ask "[$index] the 64-bit prefix, after the state above, bin/x64/ostrell-check.exe" \
            "$state" "$flags" "$result" "$sdk/bin/x64/ostrell-check.exe"
    done
    end_prefix
else
    fail "cannot copy $pristine64"
fi

# The script refuses to run without a prefix named, and names an unknown state.
for refusal in "|firefox-140|WINEPREFIX is not set" "$work/unused|no-such-state|no state 'no-such-state'"; do
    IFS='|' read -r prefix state words <<<"$refusal"
    status=0
    env -u WINEPREFIX ${prefix:+WINEPREFIX=$prefix} bash "$sdk/states/apply-state.sh" "$state" \
        >"$work/apply.log" 2>&1 || status=$?
    if [ "$status" -ne 0 ] && grep -qF "$words" "$work/apply.log" && [ ! -e "$work/unused" ]; then
        pass "apply-state.sh refuses: $(head -n 1 "$work/apply.log")"
    else
        fail "apply-state.sh ${prefix:+with WINEPREFIX }$state: exit $status, $(head -n 2 "$work/apply.log" | tr '\n' ' ')"
    fi
done

finish
