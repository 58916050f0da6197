#!/usr/bin/env python3
"""Writes the benchmark corpus: about 360 MB in about 2,150 files (text logs, XML settings,
binaries with code-like and random parts, and a few large files), the same bytes on every run.
Usage: make_corpus.py <folder>; a folder holding a complete corpus is left as it is."""
import math
import os
import random
import sys

SERVICES = ["vigilon", "updater", "scanagent", "netfilter", "mailguard", "console", "reporter", "quarantine"]
LEVELS = ["INFO", "INFO", "INFO", "DEBUG", "WARN", "ERROR"]
WORDS = ("scan started finished file object queue update signature engine version policy loaded "
         "connection timeout retry user session registry key value path access denied ok pending "
         "thread handle process module checksum database server client request response").split()


def log_text(rng, size):
    out, total, second = [], 0, rng.randrange(86400)
    while total < size:
        n = 200
        services, levels = rng.choices(SERVICES, k=n), rng.choices(LEVELS, k=n)
        words = rng.choices(WORDS, k=n * 6)
        numbers = [rng.randrange(100000) for _ in range(n)]
        for i in range(n):
            second += rng.randrange(3)
            line = "2012-10-%02d %02d:%02d:%02d.%03d [%s] %-5s %s %s %s %s id=%d path=C:\\ProgramData\\Corvan\\%s\\%s.dat\r\n" % (
                3 + second // 86400 % 20, second // 3600 % 24, second // 60 % 60, second % 60, numbers[i] % 1000,
                services[i], levels[i], *words[i * 6:i * 6 + 4], numbers[i], words[i * 6 + 4], words[i * 6 + 5])
            out.append(line)
            total += len(line)
    return "".join(out).encode("ascii")[:size]


def xml_text(rng, size):
    out, total = ["<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r\n<settings>\r\n"], 0
    while total < size:
        line = '  <value name="%s%d" type="%s">%d</value>\r\n' % (rng.choice(WORDS), rng.randrange(1000),
                                                                rng.choice(["dword", "sz", "binary"]), rng.randrange(1 << 31))
        out.append(line)
        total += len(line)
    return "".join(out).encode("ascii")[:size]


def binary(rng, size, random_share):
    """Code-like data: a small table of instruction-like patterns repeated with variations, and
    random stretches (compressed resources) for random_share of the bytes."""
    patterns = [rng.randbytes(rng.randrange(4, 24)) for _ in range(300)]
    out, total = [], 0
    while total < size:
        if rng.random() < random_share:
            block = rng.randbytes(rng.randrange(512, 8192))
        else:
            picks = rng.choices(patterns, k=rng.randrange(50, 400))
            block = b"".join(p[:-1] + bytes([rng.randrange(256)]) if rng.random() < 0.3 else p for p in picks)
        out.append(block)
        total += len(block)
    return b"".join(out)[:size]


def log_uniform(rng, low, high):
    return int(math.exp(rng.uniform(math.log(low), math.log(high))))


def plan(rng):
    files = []
    for i in range(1900):
        files.append(("logs/%s/%s_%04d.log" % (SERVICES[i % 8], SERVICES[i % 8], i), "log", log_uniform(rng, 2000, 300000)))
    for i in range(200):
        files.append(("bin/module%03d.dll" % i, "bin", log_uniform(rng, 20000, 2000000)))
    for i in range(40):
        files.append(("settings/settings%02d.xml" % i, "xml", log_uniform(rng, 1000, 50000)))
    for i in range(4):
        files.append(("large/trace%d.log" % i, "log", 30 << 20))
    files.append(("large/database.bak", "bin", 25 << 20))
    files.append(("large/archive.cab", "random", 15 << 20))
    return files


def main():
    folder = sys.argv[1]
    # Beside the folder, so that the corpus holds only its own files.
    marker = folder.rstrip("/") + ".complete"
    if os.path.exists(marker):
        return
    rng = random.Random(20121003)
    for name, kind, size in plan(rng):
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        if kind == "log":
            data = log_text(rng, size)
        elif kind == "xml":
            data = xml_text(rng, size)
        elif kind == "bin":
            data = binary(rng, size, 0.3)
        else:
            data = rng.randbytes(size)
        with open(path, "wb") as f:
            f.write(data)
    open(marker, "w").close()


if __name__ == "__main__":
    main()
