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

missing=()
for p in clang libclang-rt-14-dev; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

build=$root/build-fuzz
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DSUMPLEKS_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --parallel "$(nproc)"

passed=0
failed=0
mkdir -p "$build/findings"
for target in fuzz_kernels fuzz_bridge fuzz_screen fuzz_reader fuzz_formats fuzz_source; do
    corpus=$(mktemp -d)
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
