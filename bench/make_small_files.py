#!/usr/bin/env python3
"""Writes the small files of the per-addition benchmark: event<i>.txt for i from 0 to count-1, a
line each, in one folder (written here rather than by the program under Wine, where creating
100,000 files takes longer than the benchmark itself).
Usage: make_small_files.py <folder> <count>; a complete folder (marked by <folder>.complete
beside it) is left as it is."""
import os
import sys


def main():
    folder, count = sys.argv[1], int(sys.argv[2])
    done = folder.rstrip("/") + ".complete"
    if os.path.exists(done):
        return
    os.makedirs(folder, exist_ok=True)
    for i in range(count):
        with open(os.path.join(folder, "event%d.txt" % i), "wb") as f:
            f.write(b"event %d recorded by the service, state %d\r\n" % (i, i * 7919 % 1000))
    open(done, "w").close()


if __name__ == "__main__":
    main()
