"""Times cellcycle.classify on a sample, as bench/run-python-bench runs it.

    PYTHONPATH=BUILD/python python3 bench/python_times.py SAMPLE.csv THREADS PATTERN...

Reads the sample once with pandas (not timed), then classifies its selected
columns as a C-order float64 array (events x parameters, chosen by their
names) and the whole frame (the patterns choosing among all its columns),
and prints "array SECONDS" and "frame SECONDS": the wall time of each call,
the conversion of the events included. THREADS 0: every core.
"""

import sys
import time

import numpy as np
import pandas as pd

import cellcycle


def main():
    sample, threads, patterns = sys.argv[1], int(sys.argv[2]), sys.argv[3:]
    frame = pd.read_csv(sample, float_precision="round_trip")
    array = np.ascontiguousarray(frame[patterns].to_numpy(dtype=np.float64))
    threads = threads or None
    start = time.perf_counter()
    by_array = cellcycle.classify(array, names=patterns, threads=threads)
    print(f"array {time.perf_counter() - start:.6f}")
    start = time.perf_counter()
    by_frame = cellcycle.classify(frame, selected=patterns, threads=threads)
    print(f"frame {time.perf_counter() - start:.6f}")
    assert np.array_equal(by_array.gates, by_frame.gates)


if __name__ == "__main__":
    main()
