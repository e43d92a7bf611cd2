#!/usr/bin/env bash
# Runs the classifier of each given build on the same inputs and requires
# byte-identical console output and result files from all of them: the
# bundled example, and a generated 100,000-event sample with 17 extra
# columns. The batch program of each build classifies the example too; its
# result files and summary table (but for the seconds taken) must agree. The sample is generated once, with the first build's make-sample
# (it uses libm, whose last bits may differ between platforms), so that every
# build reads the very same bytes. A cross build's classifier runs under the
# emulator its CMake cache names.
#   bash tools/compare-builds.sh BUILD_FOLDER BUILD_FOLDER...
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -lt 2 ]; then
  echo "usage: tools/compare-builds.sh BUILD_FOLDER BUILD_FOLDER..." >&2
  exit 2
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/cellcycle-compare.XXXXXX")
"$1/make-sample" --events 100000 --seed 3 --extra-columns 17 -o "$scratch/sample-100k.csv"
inputs=("examples/sample.csv" "$scratch/sample-100k.csv")
names=(example sample-100k)

# The command that starts a build's programs: its emulator, if any, then the program.
launcher() {
  sed -n 's/^CMAKE_CROSSCOMPILING_EMULATOR:[A-Z]*=//p' "$1/CMakeCache.txt" | tr ';' ' '
}

failed=0
for i in "${!inputs[@]}"; do
  first=""
  for build in "$@"; do
    out="$scratch/${names[$i]}.$(basename "$build")"
    # shellcheck disable=SC2046  # the launcher is a command and its arguments
    if ! $(launcher "$build") "$build/cellcycle-classify" -i "${inputs[$i]}" -o "$out.csv" \
         -p "$out.txt" --selectedParams "[DAPI-A, EdU-A, pH3-A]" -r 7 >"$out.console" 2>&1; then
      echo "${names[$i]}: $build failed:" >&2
      cat "$out.console" >&2
      failed=1
      continue
    fi
    if [ -z "$first" ]; then
      first=$out
      continue
    fi
    for kind in console csv txt; do
      if ! cmp "$first.$kind" "$out.$kind" >&2; then
        echo "${names[$i]}: $build differs from $1 in its $kind output" >&2
        failed=1
      fi
    done
  done
  [ "$failed" -ne 0 ] || echo "${names[$i]}: identical results from $*"
done
first=""
for build in "$@"; do
  out="$scratch/batch.$(basename "$build")"
  # shellcheck disable=SC2046
  if ! $(launcher "$build") "$build/cellcycle-batch" -t 2 --no-reports -o "$out" \
       --selectedParams "[DAPI-A, EdU-A, pH3-A]" -r 7 examples/sample.csv 2>"$out.err"; then
    echo "batch: $build failed:" >&2
    cat "$out.err" >&2
    failed=1
    continue
  fi
  awk -F '\t' -v OFS='\t' '{ NF = NF - 1; print }' "$out/summary.tsv" >"$out.table"
  if [ -z "$first" ]; then
    first=$out
    continue
  fi
  for file in sample.results.csv sample.populations.txt; do
    cmp "$first/$file" "$out/$file" >&2 || { echo "batch: $build differs in $file" >&2; failed=1; }
  done
  cmp "$first.table" "$out.table" >&2 || { echo "batch: $build differs in summary.tsv" >&2; failed=1; }
done
[ "$failed" -ne 0 ] || echo "batch: identical results and summary from $*"

if [ "$failed" -ne 0 ]; then
  echo "compare-builds: outputs kept in $scratch" >&2
  exit 1
fi
rm -rf "$scratch"
