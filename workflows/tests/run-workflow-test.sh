#!/usr/bin/env bash
# Runs the plates workflow (workflows/Snakefile) on two small generated plates
# and checks what it makes against cellcycle-batch's own results:
#
#   run-workflow-test.sh CELLCYCLE_BATCH MAKE_SAMPLE
#
# - two plates of four 2,000-event wells, one well broken; the plates find
#   different populations, so their summaries have different columns: the
#   workflow succeeds, the joined table holds both plates' rows as their
#   summaries give them (check_joined.py), and each plate's files are those
#   that cellcycle-batch writes when run on the plate by hand;
# - a second run does nothing; a changed sample reruns its plate alone;
# - a plate with no sample that could be classified and a plate with no
#   sample file fail the workflow, without the joined table, while the good
#   plate is still classified;
# - configurations that cannot work are refused before any job starts;
# - the SLURM profile, with stand-ins for sbatch and sacct that run the jobs
#   on this machine (tests/fake-slurm): each plate one job asking for the
#   plate's threads, memory and time, and the same joined table.
#
# Everything happens in a scratch folder (Snakemake's .snakemake folder too),
# removed when the test passes and kept, with the path printed, when not.
# Without snakemake on the PATH (or the program that SNAKEMAKE names) the test
# is skipped (status 77), unless CELLCYCLE_REQUIRE_SNAKEMAKE is set, as the
# test command sets it: then it fails.
set -euo pipefail

if [ $# -ne 2 ]; then
    echo "usage: run-workflow-test.sh CELLCYCLE_BATCH MAKE_SAMPLE" >&2
    exit 2
fi
batch=$1
make_sample=$2
tests=$(cd "$(dirname "$0")" && pwd)
workflows=$(dirname "$tests")
snakemake=${SNAKEMAKE:-snakemake}

if ! command -v "$snakemake" >/dev/null 2>&1; then
    if [ -n "${CELLCYCLE_REQUIRE_SNAKEMAKE:-}" ]; then
        echo "snakemake not found (looked for '$snakemake'; SNAKEMAKE may name it), but" \
             "CELLCYCLE_REQUIRE_SNAKEMAKE is set; install it with tools/setup-debian.sh" >&2
        exit 1
    fi
    echo "skipped: snakemake not found (looked for '$snakemake'; tools/setup-debian.sh installs it)"
    exit 77
fi
version=$("$snakemake" --version)
echo "snakemake $version"
major=${version%%.*}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/cellcycle-workflow.XXXXXX")
passed=0
finish() {
    if [ "$passed" = 1 ]; then
        rm -rf "$scratch"
    else
        echo "FAILED; the workflow's folder is kept: $scratch" >&2
    fi
}
trap finish EXIT
cd "$scratch"
# A profile named in the environment would change how the runs go; Snakemake
# keeps caches under the user's cache folder: keep them here too.
unset SNAKEMAKE_PROFILE
export XDG_CACHE_HOME=$scratch/cache

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Runs snakemake with the workflow, its output in LOG: run LOG ARGUMENT...
# Gives snakemake's exit status.
run() {
    local log=$1
    shift
    local status=0
    "$snakemake" -s "$workflows/Snakefile" "$@" >"$log" 2>&1 || status=$?
    return $status
}

# Two plates whose summaries have different columns: plate_1's A02 finds an
# Other cluster (saturated detectors) and its wells an M population; plate_2's
# A03 finds G1/2 (heavy tails), its wells G2 but no M, and its A04 is broken.
# As no plate has both G2 and M, only the batch's fixed order can put G2 first.
mkdir -p plates/plate_1 plates/plate_2
"$make_sample" --events 2000 --seed 5 -o plates/plate_1/plate_A01.csv
"$make_sample" --events 2000 --seed 6 --shape saturated-50 -o plates/plate_1/plate_A02.csv
"$make_sample" --events 2000 --seed 7 -o plates/plate_1/plate_A03.csv
"$make_sample" --events 2000 --seed 8 --shape levels-256 -o plates/plate_1/plate_A04.csv
"$make_sample" --events 2000 --seed 1 -o plates/plate_2/plate_A01.csv
"$make_sample" --events 2000 --seed 2 -o plates/plate_2/plate_A02.csv
"$make_sample" --events 2000 --seed 3 --shape cauchy -o plates/plate_2/plate_A03.csv
printf 'EventNumberDP,DAPI-A\n1,2\n' >plates/plate_2/plate_A04.csv

cat >config.yaml <<EOF
plates: plates
results: results
selected_params: "[DAPI-A, EdU-A, pH3-A]"
run_id: "007"
batch: "$batch"
EOF

check_joined() {  # JOINED RESULTS_FOLDER: the joined table against both plates
    python3 "$tests/check_joined.py" "$1" plate_1 "$2/plates/plate_1/summary.tsv" \
        plate_2 "$2/plates/plate_2/summary.tsv" || fail "$1 does not join the plates' summaries"
}

# Each plate's files as cellcycle-batch writes them on the plate by hand
# (the seconds column of the summary and the pages, which show times, aside).
without_seconds() {
    awk -F'\t' -v OFS='\t' 'NR == 1 { for (k = 1; k <= NF; k++) if ($k == "seconds") s = k }
                            { if (s) $s = ""; print }' "$1"
}
check_against_batch() {  # RESULTS_FOLDER
    local plate files
    for plate in plate_1 plate_2; do
        rm -rf "reference/$plate"
        "$batch" --selectedParams "[DAPI-A, EdU-A, pH3-A]" -r 007 -o "reference/$plate" \
            "plates/$plate" 2>/dev/null || true
        files=$(cd "reference/$plate" && ls)
        [ "$(cd "$1/plates/$plate" && ls)" = "$files" ] ||
            fail "$1/plates/$plate holds other files than cellcycle-batch writes for the plate"
        for f in $files; do
            case $f in
                summary.tsv)
                    [ "$(without_seconds "$1/plates/$plate/$f")" = "$(without_seconds "reference/$plate/$f")" ] ||
                        fail "$1/plates/$plate/$f differs from the batch's own" ;;
                # The pages show the time taken.
                summary.html|*.report.html) ;;
                *) cmp "$1/plates/$plate/$f" "reference/$plate/$f" ||
                       fail "$1/plates/$plate/$f differs from the batch's own" ;;
            esac
        done
    done
}

echo "== two plates, one broken well"
run first.log --cores 2 --configfile config.yaml || { cat first.log >&2; fail "the workflow failed on a plate with one broken well"; }
[ -f results/summary.tsv ] || fail "no joined results/summary.tsv"
check_joined results/summary.tsv results
for plate in plate_1 plate_2; do
    header=$(head -n 1 "results/plates/$plate/summary.tsv")
    case $header in
        *G2_events*M_events*) fail "$plate found both G2 and M: the fixture no longer leaves their order open" ;;
    esac
done
check_against_batch results
grep -q 'Vantile Population_007' results/plates/plate_1/plate_A01.results.csv ||
    fail "the run id \"007\" did not reach the batch as written"
failed=$(awk -F'\t' 'NR > 1 && $4 == "failed" { print $1 "/" $2 }' results/summary.tsv)
[ "$failed" = plate_2/plate_A04 ] || fail "failed rows are '$failed', not plate_2/plate_A04"
grep -q 'plate plate_2: 1 of 4 samples failed' first.log || fail "no note on plate_2's failed well"
for plate in plate_1 plate_2; do
    # --cores 2 caps the plate's 16 threads to 2, which the batch gets.
    head -n 1 "results/logs/$plate.log" | grep -q -- ' -t 2 ' ||
        fail "results/logs/$plate.log: the batch did not get the job's 2 threads"
done
grep -q "sample plate_A04: pattern 'EdU-A'" results/logs/plate_2.log ||
    fail "results/logs/plate_2.log lacks the broken well's report"
[ ! -e "$workflows/.snakemake" ] || fail "snakemake wrote into the source tree"

echo "== a second run does nothing; a changed sample reruns its plate"
cp results/summary.tsv first-summary.tsv
run second.log --cores 2 --configfile config.yaml || { cat second.log >&2; fail "the second run failed"; }
grep -q 'Nothing to be done' second.log || { cat second.log >&2; fail "the second run did work again"; }
cmp results/summary.tsv first-summary.tsv || fail "the second run changed the joined table"
"$make_sample" --events 2000 --seed 9 -o plates/plate_1/plate_A03.csv
run third.log --cores 2 --configfile config.yaml || { cat third.log >&2; fail "the run after a change failed"; }
grep -q 'wildcards: plate=plate_1' third.log || fail "the changed plate_1 was not rerun"
! grep -q 'wildcards: plate=plate_2' third.log || fail "the unchanged plate_2 was rerun"
check_joined results/summary.tsv results
check_against_batch results

echo "== plates where nothing could run fail the workflow"
mkdir -p bad/plate_1 bad/plate_3 bad/plate_4
cp plates/plate_1/* bad/plate_1/
printf 'no,columns\n' >bad/plate_3/plate_A01.csv
printf 'EventNumberDP,DAPI-A\n1,2\n' >bad/plate_3/plate_A02.csv
printf 'not a sample\n' >bad/plate_4/notes.txt
# selected_params through --config arrives as a list.
status=0
run bad.log --cores 2 --keep-going --configfile config.yaml \
    --config plates=bad results=results-bad "selected_params=[DAPI-A, EdU-A, pH3-A]" || status=$?
[ "$status" -ne 0 ] || fail "the workflow succeeded with plates where nothing could run"
[ ! -e results-bad/summary.tsv ] || fail "a joined table was written although plates failed"
[ -f results-bad/plates/plate_1/summary.tsv ] || fail "the good plate was not classified beside the failed ones"
grep -q 'plate plate_3: no sample could be classified (all 2 failed)' bad.log ||
    { cat bad.log >&2; fail "no report that plate_3 had no sample classified"; }
grep -q 'plate plate_4: cellcycle-batch ended with status 2' bad.log ||
    { cat bad.log >&2; fail "no report that plate_4 could not run"; }
grep -q 'holds no .csv, .fcs or .lmd file' bad.log || fail "plate_4's report lacks the batch's reason"

echo "== configurations that cannot work"
mkdir -p plates-only-files
cp plates/plate_1/plate_A01.csv plates-only-files/
mkdir -p 'plates-odd/a{b}'
config_cases=(
    "plates=missing|plates folder 'missing' does not exist"
    "plates=plates-only-files|holds no plate folders"
    "results=plates/out|lies inside the plates folder"
    "plates=plates-odd|has a brace or a control character"
    "threads=0|threads is 0; give a whole number from 1 to 1024"
    "threads=many|threads is 'many'"
    "selected_params=|no selected_params in the configuration"
    "results=|results is empty"
    "batch_options=\"--no-reports|batch_options"
)
for entry in "${config_cases[@]}"; do
    setting=${entry%%|*}
    message=${entry#*|}
    status=0
    run config.log --cores 1 --dry-run --configfile config.yaml --config "$setting" || status=$?
    [ "$status" -ne 0 ] || fail "--config $setting was accepted"
    grep -qF "$message" config.log || { cat config.log >&2; fail "--config $setting: no '$message'"; }
done

# The profile uses Snakemake 7's cluster options, which Snakemake 8 replaced.
if [ "$major" -ge 8 ]; then
    echo "== the SLURM profile: left out, it is written for Snakemake 7 and this is $version"
else
    echo "== the SLURM profile (stand-ins for sbatch and sacct)"
    mkdir -p fake-slurm
    status=0
    # CI=true: Snakemake then looks at its cluster jobs every second, not every ten.
    CI=true FAKE_SLURM=$scratch/fake-slurm PATH="$tests/fake-slurm:$PATH" \
        run slurm.log --profile "$workflows/profiles/slurm" --configfile config.yaml \
        --config results=results-slurm threads=3 --max-status-checks-per-second 10 || status=$?
    [ "$status" = 0 ] || { cat slurm.log >&2; fail "the run through the SLURM profile failed"; }
    jobs=$(cd fake-slurm && ls ./*.args | wc -l)
    [ "$jobs" -eq 2 ] || fail "$jobs jobs were submitted, not one per plate"
    for args in fake-slurm/*.args; do
        for expected in --cpus-per-task=3 --mem=1024M --time=120; do
            grep -qx -- "$expected" "$args" || fail "$args: the job was not submitted with $expected"
        done
    done
    [ "$(without_seconds results-slurm/summary.tsv)" = "$(without_seconds results/summary.tsv)" ] ||
        fail "the SLURM run's joined table differs from the local run's"
    check_joined results-slurm/summary.tsv results-slurm
fi

passed=1
echo "workflow: two plates joined as their summaries give them; failure rules, reruns and configurations checked"
