#!/usr/bin/env python3
"""Tests of the SLURM profile's status command (profiles/slurm/status.py).

sacct and scontrol are stand-ins on PATH that print what each case gives
them, so that every way SLURM can report a job is covered without a cluster.
"""

import os
import stat
import subprocess
import sys
import tempfile
import unittest

STATUS = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                      "profiles", "slurm", "status.py")


class SlurmStatus(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)

    def tool(self, name, output, status=0):
        """A stand-in NAME that records its arguments and prints OUTPUT."""
        path = os.path.join(self.folder.name, name)
        with open(path, "w") as f:
            f.write("#!/bin/sh\n"
                    f"printf '%s\\n' \"$@\" >'{path}.args'\n"
                    f"printf '%s' '{output}'\n"
                    f"exit {status}\n")
        os.chmod(path, stat.S_IRWXU)

    def status(self, job):
        # Only the stand-ins: never a real SLURM command of the machine.
        env = dict(os.environ, PATH=self.folder.name)
        result = subprocess.run([sys.executable, STATUS, job], capture_output=True, text=True,
                                env=env)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout

    def test_states(self):
        scontrol_running = "JobId=7 JobName=x JobState=RUNNING Reason=None\n"
        cases = [
            # (sacct's output, sacct's status, scontrol's output or None, answer)
            ("COMPLETED\n", 0, None, "success"),
            ("PENDING\n", 0, None, "running"),
            ("RUNNING\n", 0, None, "running"),
            ("COMPLETING\n", 0, None, "running"),
            ("REQUEUED\n", 0, None, "running"),
            ("FAILED\n", 0, None, "failed"),
            ("CANCELLED by 1000\n", 0, None, "failed"),
            ("TIMEOUT\n", 0, None, "failed"),
            ("OUT_OF_MEMORY\n", 0, None, "failed"),
            ("NODE_FAIL\n", 0, None, "failed"),
            ("PREEMPTED\n", 0, None, "failed"),
            # Accounting does not know the job yet: scontrol answers.
            ("", 0, scontrol_running, "running"),
            ("", 1, "JobId=7 JobState=COMPLETED ExitCode=0:0\n", "success"),
            ("", 0, "JobId=7 JobState=TIMEOUT Reason=TimeLimit\n", "failed"),
            # Neither answers: wait and ask again.
            ("", 1, "", "running"),
        ]
        for sacct, sacct_status, scontrol, expected in cases:
            with self.subTest(sacct=sacct, scontrol=scontrol):
                self.tool("sacct", sacct, sacct_status)
                if scontrol is None:
                    self.tool("scontrol", "", 1)
                else:
                    self.tool("scontrol", scontrol)
                self.assertEqual(self.status("7"), expected + "\n")

    def test_job_id_with_cluster_name(self):
        self.tool("sacct", "COMPLETED\n")
        self.assertEqual(self.status("4242;main"), "success\n")
        with open(os.path.join(self.folder.name, "sacct.args")) as f:
            args = f.read().split("\n")
        self.assertEqual(args[args.index("-j") + 1], "4242")

    def test_no_slurm_commands_at_all(self):
        self.assertEqual(self.status("7"), "running\n")


if __name__ == "__main__":
    unittest.main()
