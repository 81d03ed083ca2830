# shellcheck shell=bash
# `./ostrell bench`: the benchmarks' figures and ratios, each a median over interleaved rounds;
# they are never tests and fail only when a program can't run its machine. The Wine programs run
# in copies of the Wine tests' pristine prefixes, never in the user's own. Sourced by ./ostrell,
# whose install_deps, build_windows, configure, step and fail_with_log it uses; it defines
# run_bench.

# bench_figures WHAT LOG COMMAND...: runs the benchmark WHAT with its figures on the terminal
# and what else it prints (its standard error: Wine's, Google Benchmark's) in build/logs/LOG.log;
# on a failure says so as step does and exits 1.
bench_figures() {
    local what=$1 log=$LOGS/$2.log
    shift 2
    "$@" 2>"$log" || fail_with_log "$what" "$log"
}

run_bench() {
    install_deps
    build_windows
    configure bench-host
    step "building the host benchmarks" build-bench-host \
        cmake --build --preset bench-host -j "$(nproc)"
    # Wine wants its prefix as an absolute path.
    local bin=build/windows-x86/bin prefix="$PWD/build/windows-x86/tests/wine/pristine-prefix"
    local in_prefix=(bash tests/wine/run-in-prefix.sh)
    step "making the benchmarks' 32-bit Wine prefix (once)" bench-prefix \
        "${in_prefix[@]}" --make-pristine "$prefix"
    # The 64-bit module and its floor, built for x86-64, in a 64-bit prefix.
    local bin64=build/windows-x64/bin
    local prefix64="$PWD/build/windows-x64/tests/wine/pristine-prefix-win64"
    step "making the benchmarks' 64-bit Wine prefix (once)" bench-prefix-win64 \
        "${in_prefix[@]}" --make-pristine "$prefix64" win64
    echo "ostrell: running the benchmarks (about three minutes):"
    echo
    echo "the 32-bit module (a 32-bit prefix):"
    bench_figures "the export's benchmark" bench-export "${in_prefix[@]}" "$prefix" \
        "$bin/ostrell_wine_bench.exe" export "$bin/ostrellapi.dll"
    bench_figures "the loading benchmark" bench-load "${in_prefix[@]}" "$prefix" \
        "$bin/ostrell_wine_bench.exe" load "$bin/ostrellapi.dll" "$bin/ostrell_empty.dll"
    bench_figures "the large profiles.ini benchmark" bench-large-profiles "${in_prefix[@]}" \
        "$prefix" "$bin/ostrell_wine_bench.exe" large-profiles "$bin/ostrellapi.dll"
    bench_figures "the large extensions.json benchmark" bench-extension-list "${in_prefix[@]}" \
        "$prefix" "$bin/ostrell_wine_bench.exe" extension-list "$bin/ostrellapi.dll"
    echo "the 64-bit module (a 64-bit prefix):"
    bench_figures "the 64-bit export's benchmark" bench-export-x64 "${in_prefix[@]}" \
        "$prefix64" "$bin64/ostrell_wine_bench.exe" export "$bin64/ostrellapi.dll"
    bench_figures "the 64-bit loading benchmark" bench-load-x64 "${in_prefix[@]}" "$prefix64" \
        "$bin64/ostrell_wine_bench.exe" load "$bin64/ostrellapi.dll" "$bin64/ostrell_empty.dll"
    bench_figures "the 64-bit large extensions.json benchmark" bench-extension-list-x64 \
        "${in_prefix[@]}" "$prefix64" "$bin64/ostrell_wine_bench.exe" extension-list \
        "$bin64/ostrellapi.dll"
    bench_figures "the host benchmarks" bench-host build/bench-host/bench/host/ostrell_host_bench
    bench_figures "the heap benchmark" bench-heap build/bench-host/bench/host/ostrell_heap_use
}
