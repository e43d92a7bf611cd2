#!/usr/bin/env python3
"""Snakemake's cluster-status command for SLURM: status.py JOBID.

Prints one of running, success or failed for the job that `sbatch --parsable`
submitted (its first line, "JOBID" or "JOBID;CLUSTER"), from sacct, or from
scontrol when accounting does not know the job yet. Always exits with status 0:
Snakemake stops the whole run on any other status, so a question SLURM cannot
answer yet counts as running.
"""

import subprocess
import sys

RUNNING = {"PENDING", "CONFIGURING", "RUNNING", "COMPLETING", "REQUEUED", "REQUEUE_FED",
           "REQUEUE_HOLD", "RESIZING", "SIGNALING", "STAGE_OUT", "SUSPENDED", "STOPPED",
           "RESV_DEL_HOLD"}


def output(command):
    try:
        return subprocess.run(command, capture_output=True, text=True, timeout=60).stdout
    except (OSError, subprocess.SubprocessError):
        return ""


def job_state(job):
    """SLURM's state of the job ("COMPLETED", "RUNNING", ...), or None."""
    # sacct prints e.g. "CANCELLED by 1000": the first word is the state.
    words = output(["sacct", "-j", job, "-X", "-n", "-P", "-o", "State"]).split()
    if words:
        return words[0].upper()
    for word in output(["scontrol", "-o", "show", "job", job]).split():
        if word.startswith("JobState="):
            return word.split("=", 1)[1].upper()
    return None


def main(argv):
    if len(argv) != 1:
        print("usage: status.py JOBID", file=sys.stderr)
        print("running")
        return 0
    found = job_state(argv[0].split(";")[0].strip())
    if found is None or found in RUNNING:
        print("running")
    elif found == "COMPLETED":
        print("success")
    else:
        # FAILED, CANCELLED, TIMEOUT, OUT_OF_MEMORY, NODE_FAIL, PREEMPTED,
        # BOOT_FAIL, DEADLINE, ...
        print("failed")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
