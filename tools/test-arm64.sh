#!/usr/bin/env bash
# Cross-builds the classifier and its tests for 64-bit ARM Linux (Debian's
# aarch64 cross compiler and arm64 multiarch libraries) and runs the tests
# under qemu-user: the two-lane NEON form of the vector kernels and ARM's
# floating point, as on the macOS home platform. No test is left out.
#   bash tools/test-arm64.sh [BUILD_FOLDER]       (default build-arm64)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-arm64}
jobs=${CELLCYCLE_JOBS:-$(getconf _NPROCESSORS_ONLN 2>/dev/null || echo 2)}

if ! command -v qemu-aarch64 >/dev/null && ! command -v qemu-aarch64-static >/dev/null; then
  echo "test-arm64: no qemu-aarch64 to run the tests with (Debian package qemu-user)" >&2
  exit 1
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCELLCYCLE_STRICT=ON \
  -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake -DCELLCYCLE_BENCHMARKS=OFF >/dev/null
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs"
