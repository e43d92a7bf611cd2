"""cellcycle.classify against cellcycle-classify: the same events give the
same cell per event in the result file and the same population list, from a
frame and from an array alike; bad input gives the program's own report."""

import sys
import threading
import time

import numpy as np
import pandas as pd
import pytest

import cellcycle
from conftest import (EXAMPLE, PATTERNS, cells_of, make_sample, read_events, run_cli,
                      write_events)

# name: (make-sample arguments or None for the example, patterns, module
# options, the command line's options)
SAME_AS_CLI = {
    "example": (None, PATTERNS, {}, []),
    "generated": (["--events", 20000, "--seed", 3], PATTERNS, {}, []),
    "no mitosis marker": (["--events", 15000, "--seed", 4, "--no-mitosis"],
                          ["DAPI-A", "EdU-A"], {}, []),
    "regular expressions": (["--events", 15000, "--seed", 8], ["^DAPI-A$", "EdU.A", "pH3-A"],
                            {}, []),
    "min cluster size": (["--events", 20000, "--seed", 7], PATTERNS,
                         {"min_cluster_size": 60}, ["--min-cluster-size", 60]),
    "doublets by width": (["--events", 20000, "--seed", 5, "--doublet-share", 0.1], PATTERNS,
                          {"doublets": "DAPI-W"}, ["--doublets", "DAPI-W"]),
    "doublets by height": (["--events", 20000, "--seed", 9, "--doublet-share", 0.05], PATTERNS,
                           {"doublets": "DAPI-H"}, ["--doublets", "DAPI-H"]),
    "mass cytometry, arcsinh": (["--events", 6000, "--seed", 6, "--mass-cytometry"],
                                ["Ir191", "I127", "Eu153"], {"asinh": 5}, ["--asinh", 5]),
    "arcsinh and m together": (["--events", 12000, "--seed", 10], PATTERNS,
                               {"asinh": np.float64(150.0), "min_cluster_size": np.int64(40)},
                               ["--asinh", 150.0, "--min-cluster-size", 40]),
    "equal events": (["--events", 20000, "--seed", 11, "--shape", "identical"], PATTERNS, {}, []),
    "saturated": (["--events", 20000, "--seed", 12, "--shape", "saturated-20"], PATTERNS, {}, []),
    "many columns": (["--events", 10000, "--seed", 13, "--extra-columns", 25], PATTERNS, {}, []),
    "five events": (["--events", 5, "--seed", 2], PATTERNS, {}, []),
    "two events, m 2": (["--events", 2, "--seed", 2], PATTERNS, {"min_cluster_size": 2},
                        ["--min-cluster-size", 2]),
}


@pytest.fixture(scope="module")
def samples(tmp_path_factory):
    folder = tmp_path_factory.mktemp("samples")
    made = {}
    for name, (args, *_rest) in SAME_AS_CLI.items():
        made[name] = EXAMPLE if args is None else make_sample(
            folder / (name.replace(" ", "-").replace(",", "") + ".csv"), *args)
    return made


@pytest.mark.parametrize("case", list(SAME_AS_CLI))
def test_same_cells_as_the_command_line(case, samples, tmp_path):
    _, patterns, options, cli_options = SAME_AS_CLI[case]
    path = samples[case]
    cli = run_cli(tmp_path, path, patterns, *cli_options)
    assert cli.status == 0, cli.stderr

    frame = read_events(path)
    from_frame = cellcycle.classify(frame, selected=patterns, **options)
    assert cells_of(from_frame) == cli.cells
    assert from_frame.phases_found == cli.populations

    # The same columns as an array, chosen by the same patterns.
    names = list(frame.columns)
    from_array = cellcycle.classify(frame.to_numpy(), names=names, selected=patterns, **options)
    assert from_array.gates.tolist() == from_frame.gates.tolist()
    assert from_array.phases.tolist() == from_frame.phases.tolist()
    assert from_array.m == from_frame.m
    if "min_cluster_size" in options:
        assert from_frame.m == options["min_cluster_size"]


def test_missing_values_and_nonpositive_markers_as_the_csv_reader_reads_them(tmp_path):
    """NaN cells are missing values: written as empty cells for the command line."""
    frame = read_events(EXAMPLE)
    values = frame[PATTERNS].to_numpy().copy()
    rng = np.random.default_rng(5)
    values[rng.random(values.shape) < 0.02] = np.nan
    values[rng.random(len(values)) < 0.01, 1] = 0.0  # S marker at 0: no logarithm
    values[rng.random(len(values)) < 0.01, 1] = -3.5
    path = write_events(tmp_path / "holes.csv", PATTERNS, values)
    for options, cli_options in [({}, []), ({"asinh": 5.0}, ["--asinh", 5.0])]:
        cli = run_cli(tmp_path, path, PATTERNS, *cli_options)
        assert cli.status == 0, cli.stderr
        result = cellcycle.classify(values, names=PATTERNS, **options)
        assert cells_of(result) == cli.cells
        stats = result.statistics
        assert stats["events_with_missing"] == int(np.isnan(values).any(axis=1).sum())
        assert stats["missing_per_parameter"] == np.isnan(values).sum(axis=0).tolist()


def frame_with(values, names):
    return pd.DataFrame(values, columns=names)


# name: (what is done to the example's frame, module options, command-line
# options); the reports of both must be the same text.
def _infinite(frame):
    frame.loc[41, "DAPI-A"] = np.inf
    return frame


def _no_events(frame):
    return frame.iloc[:0]


def _one_event(frame):
    return frame.iloc[:1]


SAME_REPORT = {
    "pattern matches no column": (None, {"selected": ["DAPI-X", "EdU-A"]}, ["DAPI-X", "EdU-A"]),
    "pattern in the wrong case": (None, {"selected": ["dapi-a", "EdU-A"]}, ["dapi-a", "EdU-A"]),
    "invalid expression": (None, {"selected": ["DAPI-A(", "EdU-A"]}, ["DAPI-A(", "EdU-A"]),
    "doublet column missing": (None, {"doublets": "DAPI-Z"}, ["--doublets", "DAPI-Z"]),
    "doublet column is the DNA column": (None, {"doublets": "DAPI-A"}, ["--doublets", "DAPI-A"]),
    "doublet column neither height nor width": (None, {"doublets": "EdU-A"},
                                                ["--doublets", "EdU-A"]),
    "m above the events": (None, {"min_cluster_size": 20000}, ["--min-cluster-size", 20000]),
    "m of 1": (None, {"min_cluster_size": 1}, ["--min-cluster-size", 1]),
    "cofactor 0": (None, {"asinh": 0}, ["--asinh", "0.0"]),
    "negative cofactor": (None, {"asinh": -2.5}, ["--asinh", "-2.5"]),
    "infinite cofactor": (None, {"asinh": float("inf")}, ["--asinh", "inf"]),
    "no threads": (None, {"threads": 0}, ["--threads", 0]),
    "too many threads": (None, {"threads": 5000}, ["--threads", 5000]),
    "infinite DNA value": (_infinite, {}, []),
    "no events": (_no_events, {}, []),
    "one event": (_one_event, {}, []),
}


@pytest.mark.parametrize("case", list(SAME_REPORT))
def test_refused_input_gives_the_command_lines_report(case, tmp_path):
    change, options, cli_args = SAME_REPORT[case]
    frame = read_events(EXAMPLE)
    if change is not None:
        frame = change(frame.copy())
    path = tmp_path / "events.csv"
    frame.to_csv(path, index=False, float_format=repr)
    patterns = options.get("selected", PATTERNS)
    cli_options = [] if "selected" in options else cli_args
    cli = run_cli(tmp_path, path, patterns, *cli_options)
    assert cli.status != 0

    module_options = dict(options)
    module_options.setdefault("selected", PATTERNS)
    with pytest.raises(cellcycle.Error) as raised:
        cellcycle.classify(frame, **module_options)
    assert str(raised.value) == cli.error
    assert isinstance(raised.value, ValueError)


ALL_COLUMNS = ["DAPI-A", "EdU-A", "pH3-A", "DAPI-W"]


@pytest.mark.parametrize("data, options, words", [
    (np.zeros(30), {"names": ["DAPI-A"]}, "1 dimensions; it needs 2"),
    (np.zeros((2, 3, 4)), {"names": PATTERNS}, "3 dimensions"),
    (np.zeros((30, 3)), {"names": ["DAPI-A", "EdU-A"]}, "2 names for an array of 3 columns"),
    (np.zeros((30, 3)), {}, "needs its column names"),
    (np.zeros((30, 4)), {"names": ALL_COLUMNS}, "give the patterns"),
    (np.zeros((30, 3)), {"names": PATTERNS, "doublets": "DAPI-W"}, "give the patterns"),
    (np.array([["a", "b"], ["c", "d"]]), {"names": ["DAPI-A", "EdU-A"]}, "holds no numbers"),
    (pd.DataFrame({"DAPI-A": [1.0, 2.0], "EdU-A": ["x", "y"]}), {}, "'EdU-A' (column 2) holds"),
    (np.ones((30, 2), dtype=complex), {"names": ["DAPI-A", "EdU-A"]}, "holds complex numbers"),
    (pd.DataFrame({"DAPI-A": [1.0, 2.0], "EdU-A": [1 + 2j, 3 + 0j]}), {}, "column 'EdU-A' holds complex"),
    (pd.DataFrame({"DAPI-A": [1.0], "EdU-A": [2.0]}), {"names": ["DAPI-A", "pH3"]}, "no column 'pH3'; its columns are"),
])
def test_bad_input_is_a_value_error_that_says_what_is_wrong(data, options, words):
    with pytest.raises(ValueError) as raised:
        cellcycle.classify(data, **options)
    assert words in str(raised.value)


def test_any_layout_and_number_type_reads_as_the_same_values():
    frame = read_events(EXAMPLE)
    # Whole numbers, so that every integer type below holds them exactly.
    values = np.floor(frame[PATTERNS].to_numpy())
    expected = cellcycle.classify(values, names=PATTERNS).gates.tolist()
    assert len(set(expected)) > 2
    layouts = {
        "Fortran order": np.asfortranarray(values),
        "float32": values.astype(np.float32).astype(np.float64),
        "int64": values.astype(np.int64),
        "int32": values.astype(np.int32),
        "big-endian": values.astype(">f8"),
        "columns reversed": values[:, ::-1][:, ::-1],
        "a list of rows": values.tolist(),
    }
    for name, data in layouts.items():
        got = cellcycle.classify(data, names=PATTERNS).gates.tolist()
        assert got == expected, name
    # float32 itself: its values are the doubles of the float32 values.
    narrowed = frame[PATTERNS].to_numpy().astype(np.float32)
    assert (cellcycle.classify(narrowed, names=PATTERNS).gates.tolist() ==
            cellcycle.classify(narrowed.astype(np.float64), names=PATTERNS).gates.tolist())
    # A strided view: every other event.
    assert (cellcycle.classify(values[::2], names=PATTERNS).gates.tolist() ==
            cellcycle.classify(values[::2].copy(), names=PATTERNS).gates.tolist())


def test_frames_choose_their_columns_and_read_nullable_columns_with_missing_values():
    frame = read_events(EXAMPLE)
    expected = cellcycle.classify(frame, selected=PATTERNS)
    # `names` picks the columns; selected=None takes them in order.
    chosen = cellcycle.classify(frame, names=PATTERNS)
    assert chosen.gates.tolist() == expected.gates.tolist()
    assert chosen.names == PATTERNS
    # The --selectedParams text form.
    text = cellcycle.classify(frame, selected="[DAPI-A, EdU-A, pH3-A]")
    assert text.gates.tolist() == expected.gates.tolist()

    holes = frame[PATTERNS].copy()
    holes.iloc[::97, 0] = np.nan
    nullable = holes.astype("Float64")  # pandas' own missing value, pd.NA
    assert nullable.isna().iloc[:, 0].sum() > 0
    assert (cellcycle.classify(nullable).gates.tolist() ==
            cellcycle.classify(holes).gates.tolist())
    mixed = holes.copy()
    mixed["EdU-A"] = mixed["EdU-A"].astype(object)  # numbers held as objects
    assert (cellcycle.classify(mixed).gates.tolist() ==
            cellcycle.classify(holes).gates.tolist())


def test_results_are_the_same_on_every_thread_count():
    frame = read_events(EXAMPLE)
    one = cellcycle.classify(frame, selected=PATTERNS, threads=1)
    for threads in (2, 3, 8, None):
        other = cellcycle.classify(frame, selected=PATTERNS, threads=threads)
        assert other.gates.tolist() == one.gates.tolist(), threads
        assert other.statistics == one.statistics, threads


def test_statistics_agree_with_the_labels():
    frame = read_events(EXAMPLE)
    result = cellcycle.classify(frame, selected=PATTERNS)
    stats = result.statistics
    phases = result.phases
    assert stats["events"] == len(frame) == len(result)
    assert stats["parameters"] == PATTERNS
    assert stats["min_cluster_size"] == result.m == int(np.sqrt(len(frame) * 3))
    assert stats["outliers"] == int((result.gates == 6000).sum())
    assert stats["classified"] == len(frame) - stats["outliers"]
    by_name = {row["name"]: row for row in stats["populations"]}
    assert sorted(by_name) == sorted(result.phases_found)
    for name, row in by_name.items():
        members = phases == name
        assert row["events"] == int(members.sum()), name
        dna = frame["DAPI-A"].to_numpy()[members]
        assert row["dna_mean"] == pytest.approx(dna.mean(), rel=1e-12)
        assert row["dna_median"] == pytest.approx(np.median(dna), rel=1e-12)
    assert stats["s_fraction"] == pytest.approx(
        100 * by_name["S"]["events"] / stats["classified"], rel=1e-12)


def test_the_interpreter_runs_other_threads_while_it_classifies():
    frame = read_events(EXAMPLE)
    values = np.tile(frame[PATTERNS].to_numpy(), (20, 1))
    values *= np.random.default_rng(1).uniform(0.98, 1.02, values.shape)
    ticks = [0]
    running = threading.Event()
    stop = threading.Event()

    def watch():
        running.set()
        while not stop.is_set():
            ticks[0] += 1
            time.sleep(0.0005)  # gives the lock back, so the caller gets it at once

    # With a switch interval far longer than the test, the interpreter never
    # takes the lock from this thread: the watcher counts only while this
    # thread has given it away, which between the two reads of the count is
    # inside classify alone. No clock decides the outcome.
    interval = sys.getswitchinterval()
    watcher = threading.Thread(target=watch)
    watcher.start()
    running.wait()
    sys.setswitchinterval(1000.0)
    try:
        before = ticks[0]
        cellcycle.classify(values, names=PATTERNS, threads=1)
        during = ticks[0] - before
    finally:
        sys.setswitchinterval(interval)
        stop.set()
        watcher.join()
    # Held through the run, the lock would have kept the watcher from counting.
    assert during > 0
