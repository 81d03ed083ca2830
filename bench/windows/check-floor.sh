#!/usr/bin/env bash
# Checks the bench's floor against the module: for every machine ostrell_floor_check knows, one
# call of the export and one of the floor, each in a fresh copy of the pristine prefix with
# WINEDEBUG=+relay for that one run, then the relay logs compared by the same program.
#
#   check-floor.sh RUN_IN_PREFIX PRISTINE FLOOR_CHECK_EXE DLL WORK_DIR
#
# RUN_IN_PREFIX is tests/wine/run-in-prefix.sh. Exits with the comparison's status; 125 when a
# child could not run at all.
set -u
run_in_prefix=$1 pristine=$2 program=$3 dll=$4 work=$5

rm -rf "$work" && mkdir -p "$work" || exit 125
machines=$(bash "$run_in_prefix" "$pristine" "$program" machines \
           | tr -d '\r' | grep -v -E '^(ok|FAIL|note) |passed, ') || exit 125
for machine in $machines; do
    for side in export floor; do
        OSTRELL_WINEDEBUG=+relay bash "$run_in_prefix" "$pristine" "$program" "$side" \
            "$machine" "$dll" >"$work/$machine.$side.out" 2>"$work/$machine.$side.log" || {
            echo "FAIL  $side on $machine did not run:"; tr -d '\r' <"$work/$machine.$side.out"
            exit 125
        }
    done
done
bash "$run_in_prefix" "$pristine" "$program" compare "$work"
