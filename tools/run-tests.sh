#!/usr/bin/env bash
# Builds the classifier and runs the whole test suite: an optimised build, then
# the same tests under the address and undefined-behaviour sanitizers, then
# a bounded run of each libFuzzer target.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(getconf _NPROCESSORS_ONLN 2>/dev/null || echo 2)

echo "== optimised build (g++, strict warnings as errors)"
CC=gcc CXX=g++ cmake -S . -B build-tests -G Ninja -DCMAKE_BUILD_TYPE=Release -DCELLCYCLE_STRICT=ON >/dev/null
cmake --build build-tests -j "$jobs"
ctest --test-dir build-tests --output-on-failure -j "$jobs"

echo "== sanitizer build (clang, address and undefined, strict warnings as errors)"
CC=clang CXX=clang++ cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCELLCYCLE_SANITIZE=ON -DCELLCYCLE_BENCHMARKS=OFF -DCELLCYCLE_STRICT=ON >/dev/null
cmake --build build-sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-sanitize --output-on-failure -j "$jobs"

echo "== fuzz targets (libFuzzer with address and undefined-behaviour checks)"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCELLCYCLE_FUZZ=ON -DCELLCYCLE_TESTS=OFF -DCELLCYCLE_BENCHMARKS=OFF -DCELLCYCLE_STRICT=ON >/dev/null
cmake --build build-fuzz -j "$jobs"
# Each target runs on a copy of its seed corpus in a scratch folder, so that
# nothing it finds or writes lands in the tree; the targets run side by side.
repo=$(pwd)
fuzz_root=$(mktemp -d "${TMPDIR:-/tmp}/cellcycle-fuzz.XXXXXX")
fuzz_pids=()
fuzz_targets=(csv_reader fcs_reader option_scan whole_run)
for target in "${fuzz_targets[@]}"; do
  mkdir -p "$fuzz_root/$target/corpus" "$fuzz_root/$target/crashes"
  cp fuzz/corpus/"$target"/* "$fuzz_root/$target/corpus/"
  # The FCS reader's corpus is seeded from the small real instrument files too.
  if [ "$target" = fcs_reader ]; then
    find tests/data/fcs -name '*.fcs' -size -64k -exec cp {} "$fuzz_root/$target/corpus/" \;
  fi
  shopt -s nullglob
  regressions=("$repo"/tests/fuzz-regressions/"$target"/*)
  shopt -u nullglob
  (
    bin="$repo/build-fuzz/${target}_fuzz"
    cd "$fuzz_root/$target"
    # The targets' scratch files go under TMPDIR, here inside the folder.
    export TMPDIR="$fuzz_root/$target"
    # The inputs that once failed come first, then a bounded fuzzing run.
    if [ ${#regressions[@]} -gt 0 ]; then
      "$bin" "${regressions[@]}" >regressions.log 2>&1
    fi
    "$bin" -max_total_time=60 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="$fuzz_root/$target/crashes/" corpus >fuzz.log 2>&1
  ) &
  fuzz_pids+=($!)
done
fuzz_failed=0
for i in "${!fuzz_targets[@]}"; do
  target=${fuzz_targets[$i]}
  if wait "${fuzz_pids[$i]}"; then
    runs=$(grep -h 'stat::number_of_executed_units' "$fuzz_root/$target/fuzz.log" | awk '{print $2}')
    echo "$target: no crash in ${runs:-?} runs"
  else
    fuzz_failed=1
    echo "$target: FAILED; log and crash inputs in $fuzz_root/$target" >&2
    tail -n 40 "$fuzz_root/$target/regressions.log" "$fuzz_root/$target/fuzz.log" >&2 2>/dev/null || true
  fi
done
if [ "$fuzz_failed" -ne 0 ]; then exit 1; fi
rm -rf "$fuzz_root"
