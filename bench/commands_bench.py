#!/usr/bin/env python3
"""Commands in parallel: the shipped configuration's "sysinfo" section under Wine, with stand-ins
for the slow commands taking their typical Windows 10 durations (tests/programs/command_standin.cpp),
run with -jobs=1 and -jobs=4. Prints the time of each and their ratio (goal: at most 0.5), and
checks that both runs give the same results and archive entries in the same order.
    bench/commands_bench.py <win64 build>"""
import os
import sys

build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build/win64")
os.environ["ZEP_BIN"] = os.path.join(build, "bin")
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import command_standins  # noqa: E402

fixture = command_standins.Fixture(scale=float(os.environ.get("ZEP_STANDIN_SCALE", "1")))
try:
    one_seconds, one_code, one = fixture.run(1)
    four_seconds, four_code, four = fixture.run(4)
    problems = []
    if (one_code, four_code) != (0, 0):
        problems.append("exit codes %d and %d" % (one_code, four_code))
    else:
        problems = command_standins.differences(command_standins.run_record(one), command_standins.run_record(four))
    print("commands (shipped sysinfo section, stand-ins), win64 under Wine: -jobs=1 %.1f s, -jobs=4 %.1f s"
          % (one_seconds, four_seconds))
    print("commands ratio -jobs=4 / -jobs=1: %.2f (goal <= 0.5)" % (four_seconds / one_seconds))
    print("commands: same results and archive entries in the same order: %s" % ("yes" if not problems else "NO"))
    for p in problems:
        print("  " + p)
finally:
    fixture.close()
sys.exit(1 if problems else 0)
