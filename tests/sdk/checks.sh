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

# finish: "all checks passed", or how many failed and exit status 1.
finish() {
    if [ "$failures" -ne 0 ]; then echo "$failures check(s) failed"; exit 1; fi
    echo "all checks passed"
}
