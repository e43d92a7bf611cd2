#!/usr/bin/env bash
# Builds the classifier and its tests with clang and LLVM's standard library
# (libc++), the pairing of the macOS toolchain, and runs the tests. GoogleTest
# is compiled from Debian's source package for libc++; benchmarks are left out
# (Debian's Google Benchmark is built for GNU's library). The tests require
# the strtod/printf number paths that such a standard library needs. Built
# for the baseline processor, so that x86 runs the two-lane vector form here
# (the optimised g++ build takes the building machine's widest).
#   bash tools/test-libcxx.sh [BUILD_FOLDER]      (default build-libcxx)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-libcxx}
jobs=${CELLCYCLE_JOBS:-$(getconf _NPROCESSORS_ONLN 2>/dev/null || echo 2)}

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCELLCYCLE_STRICT=ON \
  -DCMAKE_TOOLCHAIN_FILE=cmake/clang-libcxx.cmake -DCELLCYCLE_GTEST_SOURCE=/usr/src/googletest \
  -DCELLCYCLE_BENCHMARKS=OFF -DCELLCYCLE_EXPECT_NUMBER_FALLBACKS=ON -DCELLCYCLE_NATIVE=OFF >/dev/null
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs"
