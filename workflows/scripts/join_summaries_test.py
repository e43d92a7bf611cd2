#!/usr/bin/env python3
"""Tests of join_summaries.py on small hand-made summaries.

The whole workflow's test (workflows/tests/run-workflow-test.sh) joins real
plates; these cases cover what generated plates do not reliably give:
populations that no plate has together, columns from a newer batch, and
malformed files.
"""

import os
import subprocess
import sys
import tempfile
import unittest

# Nothing is written into the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import join_summaries  # noqa: E402

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "join_summaries.py")


def population_columns(*names):
    columns = []
    for name in names:
        columns.append(name + "_events")
        if name != "Outliers":
            columns.append(name + "_percent")
    return columns


def header(*populations):
    return (join_summaries.LEADING + population_columns(*populations) +
            join_summaries.TRAILING)


class JoinedColumns(unittest.TestCase):
    def test_orders(self):
        cases = [
            ("identical plates",
             [header("G1", "S", "M", "Outliers"), header("G1", "S", "M", "Outliers")],
             header("G1", "S", "M", "Outliers")),
            # Neither set contains the other: G1/2 only on the first plate,
            # Other only on the second, each in its place, not at the end.
            ("sets that overlap",
             [header("G1", "G1/2", "S", "M", "Outliers"), header("G1", "S", "M", "Other", "Outliers")],
             header("G1", "G1/2", "S", "M", "Other", "Outliers")),
            # S and S-early never share a plate: the batch's order decides.
            ("populations never together",
             [header("G1", "S-early", "S-late", "G2"), header("G1", "S", "G2M")],
             header("G1", "S", "S-early", "S-late", "G2", "G2M")),
            ("later plate first in the order",
             [header("Other"), header("G1")],
             header("G1", "Other")),
            # A population this script does not know stays where its plate
            # put it.
            ("unknown population",
             [header("G1", "S"),
              join_summaries.LEADING + ["G1_events", "G1_percent", "X_events", "X_percent",
                                        "S_events", "S_percent"] + join_summaries.TRAILING],
             join_summaries.LEADING + ["G1_events", "G1_percent", "X_events", "X_percent",
                                       "S_events", "S_percent"] + join_summaries.TRAILING),
            ("unknown trailing column",
             [header("G1"), header("G1") + ["threads"]],
             header("G1") + ["threads"]),
            # A plate from a batch before the G2 and M total and the
            # version columns: they stand where the newer plate has them.
            ("older plate without the newer columns",
             [[c for c in header("G1", "S")
               if c not in ("g2m_fraction", "version", "selected_params", "run_id")],
              header("G1", "G2")],
             header("G1", "S", "G2")),
            ("no known columns", [["b", "a"], ["a", "c"]], ["b", "a", "c"]),
        ]
        for name, headers, expected in cases:
            with self.subTest(name):
                self.assertEqual(join_summaries.joined_columns(headers), expected)

    def test_contradicting_headers_give_every_column_once(self):
        columns = join_summaries.joined_columns([["sample", "G1_events", "S_events"],
                                                 ["sample", "S_events", "G1_events"]])
        self.assertEqual(columns, ["sample", "G1_events", "S_events"])


class JoinFiles(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)

    def write(self, name, text, mode="w"):
        path = os.path.join(self.folder.name, name)
        with open(path, mode) as f:
            f.write(text)
        return path

    def run_join(self, *pairs):
        out = os.path.join(self.folder.name, "joined.tsv")
        result = subprocess.run([sys.executable, SCRIPT, "-o", out, *pairs],
                                capture_output=True, text=True)
        return result, out

    def test_rows_fields_and_empty_cells(self):
        a = self.write("a.tsv", "sample\tstatus\tG1_events\tseconds\n"
                                "w1\tok\t10\t0.1\n"
                                "w2\tfailed\t\t0.2\n")
        b = self.write("b.tsv", "sample\tstatus\tOther_events\tseconds\nw1\tok\t7\t0.3\n")
        result, out = self.run_join("plate 1", a, "p2", b)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(out) as f:
            self.assertEqual(f.read(),
                             "plate\tsample\tstatus\tG1_events\tOther_events\tseconds\n"
                             "plate 1\tw1\tok\t10\t\t0.1\n"
                             "plate 1\tw2\tfailed\t\t\t0.2\n"
                             "p2\tw1\tok\t\t7\t0.3\n")

    def test_bytes_kept_as_written(self):
        a = self.write("a.tsv", b"sample\tfile\n\xe9t\xc3\xa9\t\\t\n", mode="wb")
        result, out = self.run_join("p", a)
        self.assertEqual(result.returncode, 0, result.stderr)
        with open(out, "rb") as f:
            self.assertEqual(f.read(), b"plate\tsample\tfile\np\t\xe9t\xc3\xa9\t\\t\n")

    def test_malformed_summaries(self):
        cases = [
            ("missing", None, "missing.tsv: cannot be read"),
            ("empty", "", "empty.tsv: empty"),
            ("truncated", "sample\tstatus\nw1\tok", "truncated.tsv, line 2: the file ends inside a line"),
            ("short row", "sample\tstatus\nw1\tok\nw2\n", "short row.tsv, line 3: 1 fields where the header has 2"),
            ("twice", "sample\tsample\n", "twice.tsv, line 1: column 'sample' named twice"),
            ("plate column", "plate\tsample\n", "plate column.tsv, line 1: column 'plate'"),
        ]
        good = self.write("good.tsv", "sample\nw1\n")
        for name, text, message in cases:
            with self.subTest(name):
                path = (os.path.join(self.folder.name, name + ".tsv") if text is None
                        else self.write(name + ".tsv", text))
                result, out = self.run_join("good", good, name, path)
                self.assertEqual(result.returncode, 1)
                self.assertIn(message, result.stderr)
                self.assertEqual(result.stderr.count("\n"), 1, result.stderr)
                self.assertFalse(os.path.exists(out))
                self.assertEqual(sorted(f for f in os.listdir(self.folder.name)
                                        if f.startswith(".join-")), [])

    def test_command_line_refusals(self):
        good = self.write("good.tsv", "sample\nw1\n")
        for name, args in [("no pairs", ["-o", "x"]), ("odd", ["-o", "x", "p", good, "q"]),
                           ("no -o", ["x", "p", good]), ("tab in name", ["-o", "x", "a\tb", good])]:
            with self.subTest(name):
                result = subprocess.run([sys.executable, SCRIPT, *args],
                                        capture_output=True, text=True, cwd=self.folder.name)
                self.assertEqual(result.returncode, 2)
                self.assertFalse(os.path.exists(os.path.join(self.folder.name, "x")))


if __name__ == "__main__":
    unittest.main()
