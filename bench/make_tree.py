#!/usr/bin/env python3
"""Writes a tree of small files in nested folders for the listing, small-file and per-addition
benchmarks: folders three levels deep, 100 files in each folder of the last level, as many as
the count asks for, each a short line or, when a size is given, lines up to about that many
bytes. Written here rather than by a program under Wine, where creating 100,000 files takes
longer than the benchmarks themselves.
Usage: make_tree.py <folder> <files> [<bytes per file>]; a complete tree (marked by
<folder>.complete beside it) is left as it is."""
import os
import sys

FILES_PER_FOLDER = 100


def main():
    root, count = sys.argv[1], int(sys.argv[2])
    size = int(sys.argv[3]) if len(sys.argv) > 3 else 0
    done = root.rstrip("/") + ".complete"
    if os.path.exists(done):
        return
    for n in range(count // FILES_PER_FOLDER):
        folder = os.path.join(root, "area%02d" % (n // 100), "group%d" % (n // 10 % 10), "set%d" % (n % 10))
        os.makedirs(folder, exist_ok=True)
        for i in range(FILES_PER_FOLDER):
            line = b"entry %d of set %d\r\n" % (i, n)
            with open(os.path.join(folder, "entry%03d.log" % i), "wb") as f:
                f.write(line * max(1, size // len(line)))
    open(done, "w").close()


if __name__ == "__main__":
    main()
