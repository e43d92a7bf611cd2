"""What the module's tests share: the built programs, samples from make-sample,
and runs of cellcycle-classify whose result files are the reference."""

import os
import subprocess
from pathlib import Path

import numpy as np
import pandas as pd
import pytest

SOURCE_DIR = Path(os.environ.get("CELLCYCLE_SOURCE_DIR", Path(__file__).resolve().parents[2]))
EXAMPLE = SOURCE_DIR / "examples" / "sample.csv"
FCS_DIR = SOURCE_DIR / "tests" / "data" / "fcs"
PATTERNS = ["DAPI-A", "EdU-A", "pH3-A"]


def program(variable):
    path = os.environ.get(variable)
    if not path:
        pytest.fail(f"{variable} is not set: run these tests through ctest")
    return path


def make_sample(path, *args):
    """A generated sample (make-sample's CSV) at `path`."""
    subprocess.run([program("MAKE_SAMPLE_EXE"), *map(str, args), "-o", str(path)], check=True)
    return path


def read_events(path):
    """The CSV as a frame, each number read as the correctly rounded double
    (pandas' default parser may be one unit in the last place off)."""
    return pd.read_csv(path, float_precision="round_trip")


def write_events(path, names, values):
    """`values` as the host's events CSV: EventNumberDP 1..n first, every
    number in its shortest round-trip form, NaN as an empty cell."""
    with open(path, "w") as out:
        out.write(",".join(["EventNumberDP", *names]) + "\n")
        for i, row in enumerate(values, start=1):
            cells = ["" if np.isnan(v) else repr(float(v)) for v in row]
            out.write(",".join([str(i), *cells]) + "\n")
    return path


class CliRun:
    def __init__(self, status, stdout, stderr, cells, populations):
        self.status = status
        self.stdout = stdout
        self.stderr = stderr
        self.cells = cells  # the derived column's cells, one per event, as written
        self.populations = populations  # the population list's lines

    @property
    def error(self):
        """The one-line report without its "Error: " prefix."""
        lines = [line for line in self.stderr.splitlines() if line.startswith("Error: ")]
        assert len(lines) == 1, self.stderr
        return lines[0][len("Error: "):]


def run_cli(tmp_path, input_path, patterns, *options):
    """cellcycle-classify on `input_path`, with the patterns and options as given."""
    out = tmp_path / "cli-results.csv"
    pops = tmp_path / "cli-populations.txt"
    done = subprocess.run(
        [program("CELLCYCLE_EXE"), "-i", str(input_path), "-o", str(out), "-p", str(pops),
         "--selectedParams", "[" + ", ".join(patterns) + "]", "-r", "7", *map(str, options)],
        capture_output=True, text=True)
    cells = populations = None
    if done.returncode == 0:
        lines = out.read_text().splitlines()
        assert lines[0] == "EventNumberDP,Vantile Population_7"
        cells = [line.split(",", 1)[1] for line in lines[1:]]
        populations = pops.read_text().splitlines()
    return CliRun(done.returncode, done.stdout, done.stderr, cells, populations)


def cells_of(result):
    """The module's result as the result file writes each event's cell: the
    gate number, or the phase's name where it has none."""
    return [str(g) if g else p for g, p in zip(result.gates.tolist(), result.phases.tolist())]
