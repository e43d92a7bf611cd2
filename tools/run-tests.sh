#!/usr/bin/env bash
# Builds the classifier and runs the whole test suite: an optimised build, the
# check that the folders include one another as docs/architecture.md says and
# that the tree is formatted as .clang-format says, then
# the same tests under the address and undefined-behaviour sanitizers, then
# under the thread sanitizer, then a bounded run of each libFuzzer target, then the tests built with LLVM's
# standard library and built for 64-bit ARM (run under qemu-user), and last a
# check that the three builds write the same result files.
# CELLCYCLE_JOBS sets how many compilers and tests run at once (default: one per CPU).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${CELLCYCLE_JOBS:-$(getconf _NPROCESSORS_ONLN 2>/dev/null || echo 2)}
export CELLCYCLE_JOBS=$jobs
# The report page is rendered in headless Chromium (chromium on PATH, or the
# binary that CHROMIUM names) and its image checked; here a missing browser is
# a failure, not a skipped test.
export CELLCYCLE_REQUIRE_BROWSER=1
# Likewise the plates workflow's test runs Snakemake (snakemake on PATH, or the
# program that SNAKEMAKE names): here a missing one is a failure.
export CELLCYCLE_REQUIRE_SNAKEMAKE=1
# And the manual pages are rendered with groff to check them.
export CELLCYCLE_REQUIRE_GROFF=1

echo "== optimised build (g++, strict warnings as errors, the Python module)"
# The Python module and its tests (pytest, numpy, pandas) with Debian's own
# interpreter, which has those packages, whatever other python3 is on PATH.
python=${CELLCYCLE_PYTHON_EXECUTABLE:-/usr/bin/python3}
CC=gcc CXX=g++ cmake -S . -B build-tests -G Ninja -DCMAKE_BUILD_TYPE=Release -DCELLCYCLE_STRICT=ON \
  -DCELLCYCLE_PYTHON=ON -DPython_EXECUTABLE="$python" >/dev/null
cmake --build build-tests -j "$jobs"
ctest --test-dir build-tests --output-on-failure -j "$jobs"
echo "report page as rendered: build-tests/report-check/example-report.png"
echo "batch overview as rendered: build-tests/batch-check/summary.png"

echo "== layering (the folder table of docs/architecture.md)"
bash tools/check-layering.sh

echo "== format (clang-format 14, .clang-format, the whole tree)"
bash tools/check-format.sh

echo "== install (cmake --install into a scratch prefix)"
# The installed program must run from the installed tree alone, answer with
# the project's version and classify the example as the built one does.
install_root=$(mktemp -d "${TMPDIR:-/tmp}/cellcycle-install.XXXXXX")
cmake --install build-tests --prefix "$install_root" >/dev/null
installed="$install_root/bin/cellcycle-classify"
project_version=$(sed -n 's/^project(cellcycle_classify VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
if [ "$("$installed" --version)" != "cellcycle-classify $project_version" ]; then
  echo "the installed program does not give version $project_version" >&2
  exit 1
fi
classify_example() {  # EXE NAME: results as NAME-results.csv and NAME-populations.txt
  "$1" -i examples/sample.csv -o "$install_root/$2-results.csv" -p "$install_root/$2-populations.txt" \
    --selectedParams "[DAPI-A, EdU-A, pH3-A]" -r 7 >/dev/null
}
classify_example "$installed" installed
classify_example build-tests/cellcycle-classify built
cmp "$install_root/installed-results.csv" "$install_root/built-results.csv"
cmp "$install_root/installed-populations.txt" "$install_root/built-populations.txt"
if [ "$("$install_root/bin/cellcycle-batch" --version)" != "cellcycle-batch $project_version" ]; then
  echo "the installed batch program does not give version $project_version" >&2
  exit 1
fi
"$install_root/bin/cellcycle-batch" -o "$install_root/batch" --selectedParams "[DAPI-A, EdU-A, pH3-A]" \
  -r 7 examples/sample.csv
cmp "$install_root/batch/sample.results.csv" "$install_root/built-results.csv"
# The manual pages: installed as written, and found by man under their names.
for page in cellcycle-classify cellcycle-batch; do
  cmp "$install_root/share/man/man1/$page.1" "docs/man/$page.1"
  if [ "$(man -M "$install_root/share/man" -w "$page")" != "$install_root/share/man/man1/$page.1" ]; then
    echo "man does not find the installed page of $page" >&2
    exit 1
  fi
done
# The Python module: imported from the prefix's site-packages folder alone,
# it gives the example the built program's cells.
site=$("$python" -c 'import sys; print(f"lib/python{sys.version_info[0]}.{sys.version_info[1]}/site-packages")')
ls "$install_root/$site"/cellcycle.*.so >/dev/null
PYTHONPATH="$install_root/$site" "$python" - "$install_root/built-results.csv" <<'PYTHON'
import os
import sys
import pandas
import cellcycle
assert cellcycle.__file__.startswith(os.environ["PYTHONPATH"] + "/"), cellcycle.__file__
result = cellcycle.classify(pandas.read_csv("examples/sample.csv", float_precision="round_trip"),
                            selected="[DAPI-A, EdU-A, pH3-A]")
cells = [str(g) if g else p for g, p in zip(result.gates.tolist(), result.phases.tolist())]
with open(sys.argv[1]) as built:
    assert cells == [line.rstrip("\n").split(",", 1)[1] for line in built][1:]
PYTHON
echo "install: the installed programs run and classify the example as the build does; man finds their pages; the installed Python module classifies it alike"
rm -rf "$install_root"

echo "== sanitizer build (clang, address and undefined, strict warnings as errors)"
CC=clang CXX=clang++ cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCELLCYCLE_SANITIZE=ON -DCELLCYCLE_BENCHMARKS=OFF -DCELLCYCLE_STRICT=ON >/dev/null
cmake --build build-sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-sanitize --output-on-failure -j "$jobs"

echo "== thread-sanitizer build (clang, strict warnings as errors)"
CC=clang CXX=clang++ cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCELLCYCLE_SANITIZE_THREAD=ON -DCELLCYCLE_BENCHMARKS=OFF -DCELLCYCLE_STRICT=ON >/dev/null
cmake --build build-tsan -j "$jobs"
# Every test, the programs they start included (they inherit TSAN_OPTIONS):
# the first report ends the process with status 66, so that the test fails.
# The suppressions cover only the parallel runtime's own inner workings; the
# symbolizer wrapper keeps a harmless complaint off standard error (see both
# files in tools/tsan/).
TSAN_OPTIONS="halt_on_error=1:exitcode=66:second_deadlock_stack=1:suppressions=$(pwd)/tools/tsan/suppressions.txt:external_symbolizer_path=$(pwd)/tools/tsan/llvm-symbolizer" \
  ctest --test-dir build-tsan --output-on-failure -j "$jobs"

echo "== fuzz targets (libFuzzer with address and undefined-behaviour checks)"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCELLCYCLE_FUZZ=ON -DCELLCYCLE_TESTS=OFF -DCELLCYCLE_BENCHMARKS=OFF -DCELLCYCLE_STRICT=ON >/dev/null
cmake --build build-fuzz -j "$jobs"
# Each target runs on a copy of its seed corpus in a scratch folder, so that
# nothing it finds or writes lands in the tree; the targets run side by side.
repo=$(pwd)
fuzz_root=$(mktemp -d "${TMPDIR:-/tmp}/cellcycle-fuzz.XXXXXX")
fuzz_pids=()
fuzz_targets=(csv_reader fcs_reader option_scan whole_run report_page clustering)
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
    # The FCS reader may take no more than a fixed margin beyond an input's
    # bytes (inputs here are small): no single allocation of 128 MB.
    limits=()
    if [ "$target" = fcs_reader ]; then limits=(-malloc_limit_mb=128); fi
    "$bin" -max_total_time=60 -timeout=10 -rss_limit_mb=2048 ${limits[@]+"${limits[@]}"} -print_final_stats=1 \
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

echo "== libc++ build (clang with LLVM's standard library, strict warnings as errors)"
bash tools/test-libcxx.sh build-libcxx

echo "== ARM64 build (cross-compiled, tests under qemu-user, strict warnings as errors)"
bash tools/test-arm64.sh build-arm64

echo "== same results from x86-64/libstdc++, x86-64/libc++ and ARM64"
bash tools/compare-builds.sh build-tests build-libcxx build-arm64
