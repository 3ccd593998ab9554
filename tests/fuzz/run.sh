#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (AddressSanitizer and UBSan on) and runs
# each for SECONDS, starting from its corpus of examples in tests/fuzz/corpus. Whatever
# a target finds is written to build-fuzz/findings/ and fails the run.
#
#   tests/fuzz/run.sh [SECONDS]        (60 by default; CI runs this)
#   tests/fuzz/run.sh 3600             (an hour each, for a deeper search)
set -euo pipefail
seconds=${1:-60}
root=$(cd "$(dirname "$0")/../.." && pwd)

"$root/packaging/install-missing.sh" clang libclang-rt-14-dev

build=$root/build-fuzz
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DSUMPLEKS_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --parallel "$(nproc)"

passed=0
failed=0
mkdir -p "$build/findings"
mapfile -t targets < "$build/tests/fuzz/targets.txt"
[ ${#targets[@]} -gt 0 ] || { echo "no fuzz targets listed in $build/tests/fuzz/targets.txt"; exit 1; }
for target in "${targets[@]}"; do
    corpus=$(mktemp -d)
    trap 'rm -rf "$corpus"' EXIT  # (also when the run is stopped)
    if "$build/tests/fuzz/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$build/findings/$target-" "$corpus" "$root/tests/fuzz/corpus/$target" \
        > "$build/findings/$target.log" 2>&1; then
        echo "ok   - $target: $(grep -o 'Done [0-9]* runs' "$build/findings/$target.log" | tail -n 1)"
        passed=$((passed + 1))
    else
        echo "FAIL - $target: see $build/findings/$target.log"
        grep -E "ERROR|SUMMARY|Test unit written" "$build/findings/$target.log" | head -n 5
        failed=$((failed + 1))
    fi
    rm -rf "$corpus"
done
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
