#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite; non-zero exit on any failure.
#   bash tools/run-tests.sh              the normal build in build/
#   bash tools/run-tests.sh --sanitize   a build with the address and undefined-behaviour sanitizers
#                                        in build-sanitize/, the tests run under them
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = "--sanitize" ]; then
    bash tools/install-deps.sh
    cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBW_SANITIZE=ON
    cmake --build build-sanitize
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:detect_odr_violation=0:alloc_dealloc_mismatch=0"
    export LSAN_OPTIONS="suppressions=$PWD/tools/sanitizers/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    cd build-sanitize
    ctest --output-on-failure --timeout 900 -j2
    exit
fi
bash tools/build.sh
cd build
ctest --output-on-failure --timeout 600 -j2
