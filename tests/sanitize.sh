#!/usr/bin/env bash
# Builds everything again with AddressSanitizer (leaks included) and
# UndefinedBehaviorSanitizer and runs the whole test suite; any report fails it.
#
#   tests/sanitize.sh            (after ./setup.sh test has installed what it needs)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-asan
flags="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$build" --parallel "$(nproc)"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# (The page is Emscripten's build, not this one: its test runs in the main suite.)
ctest --test-dir "$build" --output-on-failure -E '^(page|machines)$'
