#!/usr/bin/env bash
# Classifies one plate with cellcycle-batch and decides whether the plate
# counts as done:
#
#   run-plate.sh PLATE PLATE_FOLDER RESULTS_FOLDER LOG THREADS BATCH SELECTED RUN_ID [OPTION...]
#
# runs BATCH --selectedParams SELECTED -r RUN_ID -t THREADS OPTION... -o RESULTS_FOLDER PLATE_FOLDER
# with its standard output and error in LOG (after a first line giving the
# command). The batch's exit status decides:
#   0  every sample classified: done;
#   1  some samples failed, and the batch still wrote its summaries: done when
#      at least one sample was classified (a note on standard error counts the
#      failed ones), failed when none was;
#   2 or anything else (command line, inputs, results folder, summaries not
#      written, killed): failed, with the log copied to standard error.
# Exit status 0 when done, 1 when failed.
set -uo pipefail

if [ $# -lt 8 ]; then
    echo "usage: run-plate.sh PLATE PLATE_FOLDER RESULTS_FOLDER LOG THREADS BATCH SELECTED RUN_ID [OPTION...]" >&2
    exit 2
fi
plate=$1 plate_folder=$2 out=$3 log=$4 threads=$5 batch=$6 selected=$7 run_id=$8
shift 8

command=("$batch" --selectedParams "$selected" -r "$run_id" -t "$threads" "$@" -o "$out" "$plate_folder")
mkdir -p "$(dirname "$log")"
printf 'command:' >"$log"
printf ' %q' "${command[@]}" >>"$log"
printf '\n' >>"$log"

status=0
"${command[@]}" >>"$log" 2>&1 || status=$?

# Counts the summary's rows by the value of its status column: "OK FAILED".
count_rows() {
    awk -F'\t' '
        NR == 1 { for (k = 1; k <= NF; k++) if ($k == "status") column = k; next }
        column && $column == "ok" { ok++ }
        column && $column == "failed" { failed++ }
        END { printf "%d %d\n", ok, failed; exit column ? 0 : 1 }' "$out/summary.tsv"
}

case $status in
    0) exit 0 ;;
    1)
        if counts=$(count_rows 2>/dev/null); then
            read -r ok failed <<<"$counts"
            if [ "$ok" -gt 0 ]; then
                echo "plate $plate: $failed of $((ok + failed)) samples failed; the reasons are in $log" \
                     "and in the status and error columns of the summaries" >&2
                exit 0
            fi
            echo "plate $plate: no sample could be classified (all $failed failed); the batch's report ($log):" >&2
        else
            echo "plate $plate: cellcycle-batch ended with status 1 but wrote no readable $out/summary.tsv;" \
                 "its report ($log):" >&2
        fi
        ;;
    *)
        echo "plate $plate: cellcycle-batch ended with status $status without classifying the plate;" \
             "its report ($log):" >&2
        ;;
esac
sed 's/^/    /' "$log" >&2
exit 1
