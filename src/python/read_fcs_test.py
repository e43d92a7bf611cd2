"""cellcycle.read_fcs: every parameter of the real instruments' files as the
folder's manifest gives them, compensated as the command line compensates,
and the reader's own reports."""

import csv

import numpy as np
import pytest

import cellcycle
from conftest import FCS_DIR, cells_of, run_cli


def manifest():
    with open(FCS_DIR / "manifest.tsv") as table:
        rows = list(csv.DictReader(table, delimiter="\t"))
    return [row for row in rows if row["version"].startswith("FCS")]


@pytest.mark.parametrize("row", manifest(), ids=lambda row: row["file"])
def test_every_parameter_as_the_manifest_reads_it(row):
    names, values, keywords = cellcycle.read_fcs(str(FCS_DIR / row["file"]), compensate=False)
    assert names == row["$PnN (in order)"].split(" | ")
    assert values.shape == (int(row["$TOT"]), int(row["$PAR"]))
    assert values.dtype == np.float64 and values.flags.c_contiguous
    for place, column in [(0, "event 1 (values as the standard defines them, uncompensated)"),
                          (1, "event 2"), (-1, "last event")]:
        expected = [float(v) for v in row[column].split()]
        # Within a few units in the last place, as the reader's own test.
        np.testing.assert_allclose(values[place], expected, rtol=1e-15, atol=0)
    assert int(keywords["$PAR"]) == int(row["$PAR"])
    assert int(keywords["$TOT"]) == int(row["$TOT"])
    assert keywords["$DATATYPE"].strip() == row["$DATATYPE"]


# file, patterns: files with a spillover matrix, classified by the command
# line and by the module from read_fcs's values; each matrix mixes the
# parameters chosen.
SPILLOVER_FILES = [
    ("fcsparser/fortessa_fcs30_float_spill.fcs", ["FITC-A", "AmCyan-A", "PerCP-Cy5-5-A"]),
    ("flowcytometrytools/hts_lsrii_fcs30_float.fcs", ["AmCyan-A", "FITC-A"]),
    ("flowio/accuri_c6plus_fcs31_int32.fcs", ["FL1-A", "FL2-A", "FL3-A"]),
]


@pytest.mark.parametrize("file, patterns", SPILLOVER_FILES)
def test_values_classify_as_the_command_line_reads_the_file(file, patterns, tmp_path):
    path = FCS_DIR / file
    raw_names, raw, _ = cellcycle.read_fcs(str(path), compensate=False)
    for compensate, cli_options in [(True, []), (False, ["--no-compensation"])]:
        names, values, _ = cellcycle.read_fcs(str(path), compensate=compensate)
        assert names == raw_names
        cli = run_cli(tmp_path, path, patterns, *cli_options)
        assert cli.status == 0, cli.stderr
        result = cellcycle.classify(values, names=names, selected=patterns)
        assert cells_of(result) == cli.cells, compensate
    compensated = cellcycle.read_fcs(str(path))[1]
    assert not np.array_equal(compensated, raw)  # the matrix was applied


@pytest.mark.parametrize("file, words", [
    ("fcsparser/corrupted.fcs", "it is not a valid FCS file"),
    ("no-such-file.fcs", "cannot open"),
    ("README.md", "is not FCS2.0, FCS3.0 or FCS3.1"),
])
def test_a_file_it_cannot_read_raises_the_readers_report(file, words):
    path = str(FCS_DIR / file)
    with pytest.raises(cellcycle.Error) as raised:
        cellcycle.read_fcs(path)
    message = str(raised.value)
    assert message.startswith(path + ": ") and words in message
    assert "\n" not in message


def small_fcs(path, text_items, values):
    """A minimal FCS 3.1 file of float32 values (little-endian): the required
    keywords, then `text_items` (bytes name, bytes value) as given."""
    events, params = values.shape
    data = values.astype("<f4").tobytes()
    keywords = [(b"$BYTEORD", b"1,2,3,4"), (b"$DATATYPE", b"F"), (b"$MODE", b"L"),
                (b"$NEXTDATA", b"0"), (b"$PAR", str(params).encode()),
                (b"$TOT", str(events).encode())]
    for p in range(1, params + 1):
        keywords += [(b"$P%dN" % p, b"P%d" % p), (b"$P%dB" % p, b"32"),
                     (b"$P%dE" % p, b"0,0"), (b"$P%dR" % p, b"1024")]
    keywords += text_items
    text_start = 58
    # Offsets of fixed width, so that the TEXT's length does not depend on them.
    body = b"".join(b"/" + k + b"/" + v for k, v in keywords)
    offsets = b"/$BEGINANALYSIS/00000000/$ENDANALYSIS/00000000/$BEGINSTEXT/00000000" \
              b"/$ENDSTEXT/00000000/$BEGINDATA/%08d/$ENDDATA/%08d/"
    text_length = len(offsets % (0, 0)) + len(body)
    data_start = text_start + text_length
    text = offsets % (data_start, data_start + len(data) - 1) + body[1:] + b"/"
    assert len(text) == text_length
    header = b"FCS3.1    " + b"".join(b"%8d" % n for n in (
        text_start, data_start - 1, data_start, data_start + len(data) - 1, 0, 0))
    path.write_bytes(header + text + data)
    return path


def test_keywords_that_are_not_utf8_keep_their_other_characters(tmp_path):
    values = np.array([[1.5, 2.0], [3.25, -4.0], [0.0, 1e6]])
    path = small_fcs(tmp_path / "latin1.fcs",
                     [(b"$CYT", b"Cytom\xe8tre"), (b"NOTE\xb5", b"caf\xc3\xa9")], values)
    names, read, keywords = cellcycle.read_fcs(str(path))
    assert names == ["P1", "P2"]
    np.testing.assert_array_equal(read, values)
    assert keywords["$CYT"] == "Cytom\ufffdtre"
    assert keywords["NOTE\ufffd"] == "caf\u00e9"
    assert keywords["$PAR"] == "2"
