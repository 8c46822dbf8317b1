#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite; non-zero exit on any failure.
#   bash tools/run-tests.sh              the normal build in build/
#   bash tools/run-tests.sh --sanitize   a build with the address and undefined-behaviour sanitizers
#                                        in build-sanitize/, the tests run under them
#   bash tools/run-tests.sh --tsan       a build with the thread sanitizer in build-tsan/: the libraries and
#                                        the tests that run threads, under it
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = "--tsan" ]; then
    bash tools/install-deps.sh
    source tools/dev/compiler-cache.sh
    cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBW_TSAN=ON "${BW_CMAKE_LAUNCHER[@]}"
    cmake --build build-tsan
    cd build-tsan
    ctest --output-on-failure --timeout 900 -j2
    exit
fi
if [ "${1:-}" = "--sanitize" ]; then
    bash tools/install-deps.sh
    source tools/dev/compiler-cache.sh
    cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBW_SANITIZE=ON "${BW_CMAKE_LAUNCHER[@]}"
    cmake --build build-sanitize
    export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:detect_odr_violation=0:alloc_dealloc_mismatch=0"
    export LSAN_OPTIONS="suppressions=$PWD/tests/support/sanitizers/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
    cd build-sanitize
    ctest --output-on-failure --timeout 900 -j2
    exit
fi
bash tools/build.sh
cd build
ctest --output-on-failure --timeout 600 -j2
