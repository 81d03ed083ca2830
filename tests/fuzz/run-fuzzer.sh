#!/usr/bin/env bash
# Runs one fuzz target for a bounded time on a working corpus that starts from the seeds:
#   run-fuzzer.sh FUZZER SEEDS WORK SECONDS
# WORK/corpus gathers what the fuzzer finds (the seeds are copied in, never written to) and a
# crash, leak or timeout is written to WORK as crash-*, leak-* or timeout-*. Every line of the
# fuzzer's output starts with the target's name, so two runs side by side stay apart.
set -euo pipefail
[ $# -eq 4 ] || { echo "usage: $0 FUZZER SEEDS WORK SECONDS" >&2; exit 2; }
fuzzer=$1 seeds=$2 work=$3 seconds=$4
name=$(basename "$fuzzer")

mkdir -p "$work/corpus"
cp -r "$seeds/." "$work/corpus/"

status=0
"$fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$work/" "$work/corpus" 2>&1 | sed -u "s|^|[$name] |" || status=$?
if [ "$status" -ne 0 ]; then
    echo "[$name] failed (exit $status); the input that did it is in $work/" >&2
    ls "$work" | grep -E '^(crash|leak|timeout|oom)-' | sed "s|^|[$name]   |" >&2 || true
fi
exit "$status"
