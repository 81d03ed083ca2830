# What the SDK's check scripts share; each sources it first, from its own folder:
#   source "$(dirname "$0")/checks.sh"
# A line for each check, "ok:   WHAT" or "FAIL: WHAT", the failures counted; a temporary folder
# removed when the script ends; and the last line, which says whether every check passed and
# sets the exit status.
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok:   $*"; }

# make_work NAME: $work, a new folder ostrell-NAME.XXXXXX in TMPDIR (else /tmp), removed on exit.
make_work() {
    work=$(mktemp -d "${TMPDIR:-/tmp}/ostrell-$1.XXXXXX") \
        || { echo "FAIL: no temporary folder"; exit 1; }
    trap 'rm -rf "$work"' EXIT
}

# expect_build NAME DIR EXPECT OUTPUT WORDS COMMAND...: COMMAND, run in DIR, succeeds (EXPECT ok)
# and writes OUTPUT, or else fails, prints WORDS (a fixed text; the carriage returns of Windows
# programs left out) and writes no OUTPUT. What it printed stays in $work/out.log.
expect_build() {
    local name=$1 dir=$2 expect=$3 output=$4 words=$5
    shift 5
    rm -f "$output"
    local status=0
    (cd "$dir" && "$@") >"$work/out.log" 2>&1 || status=$?
    if [ "$expect" = ok ]; then
        if [ "$status" -eq 0 ] && [ -s "$output" ]; then
            pass "$name: builds"
        else
            fail "$name: exit $status, $(tail -n 3 "$work/out.log" | tr '\n' ' ')"
        fi
    elif [ "$status" -eq 0 ] || [ -e "$output" ]; then
        local written=not
        [ -e "$output" ] && written=was
        fail "$name: exit $status, and $output $written written, which it must not be"
    elif ! tr -d '\r' <"$work/out.log" | grep -qF -- "$words"; then
        fail "$name: stopped, but not saying \"$words\": $(tail -n 3 "$work/out.log" | tr '\n' ' ')"
    else
        pass "$name: stops: $(tr -d '\r' <"$work/out.log" | grep -F -- "$words" | head -n 1)"
    fi
}

# finish: "all checks passed", or how many failed and exit status 1.
finish() {
    if [ "$failures" -ne 0 ]; then echo "$failures check(s) failed"; exit 1; fi
    echo "all checks passed"
}
