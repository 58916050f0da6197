#!/usr/bin/env python3
"""Memory of a run whose element-mode command prints a large output: zepcli.exe under Wine with
"IpConfig" answered by a stand-in printing MEGABYTES (10, 30 and 200 by default) of short lines. Prints the
run's peak resident memory (VmHWM of its process, which Wine's own share is part of) against the
peak of the same run with a one-megabyte output, measured in the same run, and both against the
output's size.
    bench/memory_bench.py <win64 build>"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

TOP = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
CONFIG = """<?xml version="1.0"?>
<DiagConfig version="memory-bench">
  <Section option="sysinfo"><IpConfig/></Section>
</DiagConfig>
"""


def peak_kib(pid):
    try:
        with open("/proc/%d/status" % pid) as status:
            for line in status:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def measure(binaries, prefix, megabytes):
    work = tempfile.mkdtemp(prefix="zep-memory-")
    try:
        for name in ("zep.dll", "qzip.dll", "zepcli.exe"):
            shutil.copy(os.path.join(binaries, name), work)
        shutil.copy(os.path.join(binaries, "runner_print.exe"), os.path.join(work, "ipconfig.exe"))
        with open(os.path.join(work, "zepconfig.xml"), "w", newline="\r\n") as f:
            f.write(CONFIG)
        env = dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all", ZEP_PRINT_MEGABYTES=str(megabytes))
        env.pop("DISPLAY", None)
        logdir = "Z:" + os.path.join(work, "out").replace("/", "\\")
        run = subprocess.Popen(["/usr/lib/wine/wine64", os.path.join(work, "zepcli.exe"), "-logdir=" + logdir],
                               cwd=work, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        peak = 0
        deadline = time.monotonic() + 1800
        while run.poll() is None and time.monotonic() < deadline:
            peak = max(peak, peak_kib(run.pid))
            time.sleep(0.1)
        if run.poll() is None:
            run.kill()
            run.wait()
            sys.exit("the run took longer than 30 minutes")
        if run.returncode != 0:
            sys.exit("the run failed with exit code %d" % run.returncode)
        return peak
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    binaries = os.path.join(sys.argv[1], "bin")
    sizes = [int(size) for size in os.environ.get("MEGABYTES", "10 30 200").split()]
    prefix = subprocess.run([os.path.join(TOP, "tools", "wineprefix.sh")], stdout=subprocess.PIPE,
                            check=True).stdout.decode().strip()
    small = measure(binaries, prefix, 1)
    for megabytes in sizes:
        large = measure(binaries, prefix, megabytes)
        print("element-mode output of %d MB: peak %.0f MB (%.2f times the output); with 1 MB: peak %.0f MB; "
              "growth %.2f times the output" % (megabytes, large / 1024, large / 1024 / megabytes, small / 1024,
                                                (large - small) / 1024 / megabytes))


if __name__ == "__main__":
    main()
