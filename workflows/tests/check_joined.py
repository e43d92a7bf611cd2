#!/usr/bin/env python3
"""Checks a joined summary against the plates' own summary.tsv files.

    check_joined.py JOINED PLATE SUMMARY [PLATE SUMMARY ...]

The plates' summaries, as cellcycle-batch wrote them, are the reference:
  - the header is `plate` and then every plate's columns, each once, and no
    other; every plate's own column order is kept, and the population columns
    come in the order the README gives;
  - the rows are the plates' rows in the order given, each with the plate's
    name first, every field as the plate wrote it and an empty field where
    the plate has no such column.
Also requires that the plates' column sets differ in both directions, or the
fixture would not show that the join makes a union. Prints what is wrong and
exits with status 1, or exits with status 0.
"""

import sys

POPULATIONS = ["G1", "G1/2", "S", "S-early", "S-late", "G2", "G2M", "M", "Other",
               "Unnamed", "Outliers"]


def table(path):
    with open(path, encoding="utf-8", errors="surrogateescape", newline="") as f:
        text = f.read()
    assert text.endswith("\n"), f"{path} does not end with a line end"
    lines = [line.split("\t") for line in text[:-1].split("\n")]
    return lines[0], lines[1:]


def is_subsequence(part, whole):
    it = iter(whole)
    return all(name in it for name in part)


def population(column):
    for suffix in ("_events", "_percent"):
        if column.endswith(suffix) and column[:-len(suffix)] in POPULATIONS:
            return POPULATIONS.index(column[:-len(suffix)])
    return None


def check(joined_path, plates):
    problems = []
    header, rows = table(joined_path)
    summaries = [(name, *table(path)) for name, path in plates]
    if header[0] != "plate":
        problems.append(f"the first column is {header[0]!r}, not 'plate'")
    columns = header[1:]
    if len(set(columns)) != len(columns):
        problems.append(f"a column is named twice: {columns}")
    union = set()
    for name, plate_header, _ in summaries:
        union |= set(plate_header)
        if not is_subsequence(plate_header, columns):
            problems.append(f"plate {name}: its column order {plate_header} is not kept in {columns}")
    if set(columns) != union:
        problems.append(f"columns {sorted(set(columns) ^ union)} are not those of the plates")
    ranks = [population(c) for c in columns if population(c) is not None]
    if ranks != sorted(ranks):
        problems.append(f"population columns out of the README's order: {columns}")
    sets = [set(h) for _, h, _ in summaries]
    if not any(a - b and b - a for a in sets for b in sets):
        problems.append("no two plates have column sets that differ both ways: "
                        "the fixture no longer tests the union")

    expected = []
    for name, plate_header, plate_rows in summaries:
        for row in plate_rows:
            fields = dict(zip(plate_header, row))
            expected.append([name] + [fields.get(c, "") for c in columns])
    if rows != expected:
        problems.append(f"rows differ from the plates' rows:\n  joined:   {rows}\n  expected: {expected}")
    return problems


def main(argv):
    if len(argv) < 3 or len(argv) % 2 != 1:
        print(__doc__, file=sys.stderr)
        return 2
    problems = check(argv[0], list(zip(argv[1::2], argv[2::2])))
    for problem in problems:
        print(f"check_joined.py: {problem}", file=sys.stderr)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
