#!/usr/bin/env bash
# Builds the fuzzers (clang, AddressSanitizer, UndefinedBehaviorSanitizer) and runs each one for
# the given time, one after another at the lowest priority. New inputs gather in the build
# folder, seeded from the committed corpora; a crash leaves its input there too, to be minimised
# (build-fuzz/bin/fuzz_<target> -minimize_crash=1 -runs=100000 INPUT) and committed under
# fuzz/<target>/crashes/, where the test run replays it.
# Usage: scripts/fuzz.sh [SECONDS_EACH] [TARGET...]   (default 600 s; targets: frameextraction
# logplayback nodetable sitepayloads backfill). KELVARO_FUZZ_BUILD names the build folder (default build-fuzz).
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(frameextraction logplayback nodetable sitepayloads backfill)
build=${KELVARO_FUZZ_BUILD:-$here/build-fuzz}

if [ ! -f "$build/CMakeCache.txt" ]; then
    CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DKELVARO_FUZZ=ON -DKELVARO_SANITIZE=ON \
        -DKELVARO_BENCH=OFF >/dev/null || exit 1
fi
cmake --build "$build" -j2 --target "${targets[@]/#/fuzz_}" >/dev/null || exit 1

status=0
for target in "${targets[@]}"; do
    work="$build/fuzz-runs/$target"
    mkdir -p "$work/corpus" "$work/artifacts"
    log="$work/last-run.log"
    nice -n 19 "$build/bin/fuzz_$target" -max_total_time="$seconds" -timeout=10 \
        -print_final_stats=1 -artifact_prefix="$work/artifacts/" \
        "$work/corpus" "$here/fuzz/$target/corpus" >"$log" 2>&1
    result=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    echo "$target: exit $result, ${runs:-?} executions in ${seconds} s, corpus $(ls "$work/corpus" | wc -l) inputs, log $log"
    if [ $result -ne 0 ]; then
        status=1
        grep -E '^(fault:|==[0-9]+==ERROR|SUMMARY)' "$log" | head -5
        ls -t "$work/artifacts" | head -3 | sed "s|^|  input: $work/artifacts/|"
    fi
done
exit $status
