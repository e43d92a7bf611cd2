#!/usr/bin/env python3
"""Joins the summary.tsv tables of several plates into one.

    join_summaries.py -o OUT PLATE SUMMARY [PLATE SUMMARY ...]

Each SUMMARY is the summary.tsv that cellcycle-batch wrote for one plate: a
header and one tab-separated row per sample, LF line ends. OUT gets a
column `plate` first, then the union of the plates' columns, the header
once, and every plate's rows in the order given, each field copied as the
batch wrote it; a plate that lacks a column (its samples found no event of
that population) gets an empty field there.

The order of the columns: a plate's summary has one column pair per
population found in any of its samples, so plates differ in the middle of
the table. Every plate's own order is kept (a column that comes before
another in some plate comes before it in the joined table), and where the
plates leave the order open (two populations that no plate has together),
the batch's fixed order decides: the leading columns, the populations in the
order G1, G1/2, S, S-early, S-late, G2, G2M, M, Other, Unnamed, Outliers,
then the trailing statistics and the version and parameters that made each
row. A column this list does not know (from a newer batch) goes after the
column that precedes it in the first plate that has it; a plate from an
older batch that lacks the g2m_fraction or version columns gets empty fields
there, like any column it lacks.

The file is written under a temporary name beside OUT and renamed, so that OUT
is either complete or absent. Any malformed summary (missing, empty, a row
whose field count differs from its header's, a truncated last line, a column
named twice) stops the join with one report naming the file and line.
"""

import os
import sys
import tempfile

LEADING = ["sample", "file", "status", "error", "events", "clusterable_events",
           "min_cluster_size", "clusters"]
POPULATIONS = ["G1", "G1/2", "S", "S-early", "S-late", "G2", "G2M", "M", "Other",
               "Unnamed", "Outliers"]
TRAILING = ["g1_dna_cv", "g2_g1_ratio", "s_fraction", "g2m_fraction", "outliers_percent",
            "model_g1_percent", "model_s_percent", "model_g2m_percent", "warnings",
            "doubtful_phases", "notes", "version", "selected_params", "run_id", "seconds"]
PLATE_COLUMN = "plate"


def known_order():
    columns = list(LEADING)
    for name in POPULATIONS:
        columns += [name + "_events", name + "_percent"]
    return columns + TRAILING


class SummaryError(Exception):
    pass


def read_summary(path):
    """The header and rows of one summary.tsv, each a list of fields."""
    # Sample names and paths are bytes as the file system gave them: keep
    # whatever is not UTF-8 as it is.
    try:
        with open(path, encoding="utf-8", errors="surrogateescape", newline="") as f:
            text = f.read()
    except OSError as e:
        raise SummaryError(f"{path}: cannot be read ({e.strerror}); "
                           "the plate's cellcycle-batch run did not write it") from e
    if not text:
        raise SummaryError(f"{path}: empty, where the batch writes at least a header line")
    if not text.endswith("\n"):
        line = text.count("\n") + 1
        raise SummaryError(f"{path}, line {line}: the file ends inside a line "
                           "(truncated?); rerun the plate")
    lines = text[:-1].split("\n")
    header = lines[0].split("\t")
    seen = set()
    for name in header:
        if name in seen or name == PLATE_COLUMN:
            raise SummaryError(f"{path}, line 1: column '{name}' "
                               f"{'named twice' if name in seen else 'is the one the join adds'}; "
                               "this is not a cellcycle-batch summary")
        seen.add(name)
    rows = []
    for number, line in enumerate(lines[1:], start=2):
        fields = line.split("\t")
        if len(fields) != len(header):
            raise SummaryError(f"{path}, line {number}: {len(fields)} fields where the header "
                               f"has {len(header)}; rerun the plate")
        rows.append(fields)
    return header, rows


def joined_columns(headers):
    """One column order that keeps every header's own order (see above)."""
    known = {name: rank for rank, name in enumerate(known_order())}
    first_seen = {}
    placement = {}
    successors = {}
    predecessors = {}
    for header in headers:
        for position, name in enumerate(header):
            if name not in first_seen:
                first_seen[name] = len(first_seen)
                successors[name] = set()
                predecessors[name] = set()
                if name in known:
                    placement[name] = float(known[name])
                else:
                    before = [known[n] for n in header[:position] if n in known]
                    after = [known[n] for n in header[position + 1:] if n in known]
                    placement[name] = (max(before) + 0.5 if before
                                       else min(after) - 0.5 if after else 0.0)
        for a, b in zip(header, header[1:]):
            successors[a].add(b)
            predecessors[b].add(a)

    def key(name):
        return (placement[name], first_seen[name])

    remaining = set(first_seen)
    pending = {name: len(predecessors[name]) for name in remaining}
    columns = []
    while remaining:
        ready = [name for name in remaining if pending[name] == 0]
        # Headers that contradict each other leave no column free of
        # predecessors: the fixed order then breaks the tie.
        name = min(ready or remaining, key=key)
        remaining.discard(name)
        columns.append(name)
        for s in successors[name]:
            if s in remaining:
                pending[s] -= 1
    return columns


def join(plates):
    """The joined table's text for (plate name, summary path) pairs."""
    tables = [(plate, *read_summary(path)) for plate, path in plates]
    columns = joined_columns([header for _, header, _ in tables])
    out = ["\t".join([PLATE_COLUMN] + columns)]
    for plate, header, rows in tables:
        index = {name: k for k, name in enumerate(header)}
        for row in rows:
            out.append("\t".join([plate] + [row[index[c]] if c in index else "" for c in columns]))
    return "\n".join(out) + "\n"


def write_atomically(path, text):
    folder = os.path.dirname(os.path.abspath(path))
    fd, temp = tempfile.mkstemp(dir=folder, prefix=".join-", suffix=".tsv")
    try:
        with os.fdopen(fd, "w", encoding="utf-8", errors="surrogateescape", newline="") as f:
            f.write(text)
        os.replace(temp, path)
    except BaseException:
        os.unlink(temp)
        raise


def main(argv):
    usage = "usage: join_summaries.py -o OUT PLATE SUMMARY [PLATE SUMMARY ...]"
    if len(argv) < 4 or argv[0] != "-o" or len(argv) % 2 != 0:
        print(usage, file=sys.stderr)
        return 2
    out = argv[1]
    plates = list(zip(argv[2::2], argv[3::2]))
    for plate, _ in plates:
        if any(c in plate for c in "\t\n\r"):
            print(f"join_summaries.py: plate name {plate!r} holds a tab or line end, "
                  "which the table cannot hold; rename the plate folder", file=sys.stderr)
            return 2
    try:
        text = join(plates)
        write_atomically(out, text)
    except SummaryError as e:
        print(f"join_summaries.py: {e}", file=sys.stderr)
        return 1
    except OSError as e:
        print(f"join_summaries.py: cannot write {out} ({e.strerror}); "
              "check that its folder exists and is writable", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
