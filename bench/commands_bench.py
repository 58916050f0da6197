#!/usr/bin/env python3
"""Commands in parallel: the shipped configuration's "sysinfo" section under Wine, with stand-ins
for the slow commands taking their typical Windows 10 durations (tests/programs/command_standin.cpp),
run with -jobs=1, -jobs=2 and -jobs=4. Prints the time of each, the ratio -jobs=4 / -jobs=1 (goal:
at most 0.5), the run with -jobs=4 against its longest command's own time (goal: at most 1.15), and
how many stand-ins ran at once (counted from the processes' own starts and ends: N with -jobs=N);
checks that the runs give the same results and archive entries in the same order.
ZEP_STANDIN_SCALE (a factor) shortens every stand-in.
    bench/commands_bench.py <win64 build>"""
import os
import sys
import tempfile

build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/win64")
os.environ["ZEP_BIN"] = os.path.join(build, "bin")
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import command_standins  # noqa: E402

fixture = command_standins.Fixture(scale=float(os.environ.get("ZEP_STANDIN_SCALE", "1")))
problems = []
try:
    runs = {}
    for jobs in (1, 2, 4):
        record = tempfile.mkdtemp(prefix="zep-spans-", dir=fixture.out)
        seconds, code, logdir = fixture.run(jobs, record)
        spans = command_standins.spans(record)
        runs[jobs] = (seconds, logdir, spans)
        if code != 0:
            problems.append("-jobs=%d: exit code %d" % (jobs, code))
    if not problems:
        one = command_standins.run_record(runs[1][1])
        for jobs in (2, 4):
            problems += command_standins.differences(one, command_standins.run_record(runs[jobs][1]))
    print("commands (shipped sysinfo section, stand-ins), win64 under Wine: " +
          ", ".join("-jobs=%d %.1f s" % (jobs, runs[jobs][0]) for jobs in runs))
    print("commands ratio -jobs=4 / -jobs=1: %.2f (goal <= 0.5)" % (runs[4][0] / runs[1][0]))
    longest = max(end - start for start, end in runs[4][2])
    print("commands -jobs=4 against its longest command (%.1f s): %.2f (goal <= 1.15)"
          % (longest, runs[4][0] / longest))
    for jobs in runs:
        print("commands at once with -jobs=%d: %d" % (jobs, command_standins.most_at_once(runs[jobs][2])))
    print("commands: same results and archive entries in the same order: %s" % ("yes" if not problems else "NO"))
    for p in problems:
        print("  " + p)
finally:
    fixture.close()
sys.exit(1 if problems else 0)
