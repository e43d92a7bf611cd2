"""cellcycle.write_report: the page that --qc-report writes for the same
events, but for when the run began and how long it took."""

import re

import pytest

import cellcycle
from conftest import EXAMPLE, PATTERNS, make_sample, read_events, run_cli


def without_times(page):
    page = re.sub(r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d [+-]\d{4}", "WHEN", page)
    return re.sub(r"<dd>[0-9.,]+ (ms|s|min)</dd>", "<dd>TAKEN</dd>", page)


@pytest.mark.parametrize("sample, options, cli_options", [
    (None, {}, []),
    (["--events", 20000, "--seed", 21, "--doublet-share", 0.08],
     {"doublets": "DAPI-W", "min_cluster_size": 80},
     ["--doublets", "DAPI-W", "--min-cluster-size", 80]),
])
def test_the_page_is_the_command_lines(sample, options, cli_options, tmp_path):
    path = EXAMPLE if sample is None else make_sample(tmp_path / "sample.csv", *sample)
    cli_page = tmp_path / "cli.html"
    cli = run_cli(tmp_path, path, PATTERNS, "--qc-report", cli_page, *cli_options)
    assert cli.status == 0, cli.stderr

    result = cellcycle.classify(read_events(path), selected=PATTERNS, **options)
    page = tmp_path / "module.html"
    cellcycle.write_report(result, str(page), run_id="7", input_name=str(path))
    expected = without_times(cli_page.read_text())
    assert expected != cli_page.read_text()  # the times were there, and are gone
    assert without_times(page.read_text()) == expected


def test_a_page_that_cannot_be_written_raises_and_leaves_nothing(tmp_path):
    result = cellcycle.classify(read_events(EXAMPLE), selected=PATTERNS)
    target = tmp_path / "no-such-folder" / "report.html"
    with pytest.raises(cellcycle.Error) as raised:
        cellcycle.write_report(result, str(target))
    assert str(target) in str(raised.value)
    assert not target.parent.exists()
