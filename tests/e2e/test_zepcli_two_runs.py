"""Two zepcli.exe runs into one log folder under Wine: while the first runs, the second ends at once
with a clear message and exit code 1, leaving the first's files alone; once the first has ended,
the folder is free again."""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(__file__))
import zeptest  # noqa: E402

CONFIG = """<?xml version="1.0"?>
<DiagConfig version="e2e-two-runs">
  <Section option="sysinfo">
    <Driverquery/>
  </Section>
</DiagConfig>
"""


class TwoRunsTest(unittest.TestCase):
    def setUp(self):
        self.folder = zeptest.install_dir(config=CONFIG)
        self.addCleanup(shutil.rmtree, self.folder, True)
        # The file-mode task "Driverquery" runs this stand-in, found in the program's folder: Wine's
        # system folders have no driverquery.exe.
        shutil.copy(os.path.join(zeptest.BIN, "slow_command.exe"), os.path.join(self.folder, "driverquery.exe"))
        self.scratch = tempfile.mkdtemp(prefix="zep-e2e-two-")
        self.addCleanup(shutil.rmtree, self.scratch, True)
        self.logdir = os.path.join(self.scratch, "out")
        self.marker = os.path.join(self.scratch, "slow.pid")

    def zepcli(self, seconds):
        env = zeptest.wine_env({"ZEP_SLOW_MARKER": zeptest.windows_path(self.marker), "ZEP_SLOW_SECONDS": str(seconds)})
        return subprocess.Popen([zeptest.WINE, os.path.join(self.folder, "zepcli.exe"),
                                 "-logdir=" + zeptest.windows_path(self.logdir)],
                                cwd=self.folder, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)

    def finish(self, process, timeout=300):
        try:
            out, _ = process.communicate(timeout=timeout)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait(timeout=60)
        return process.returncode, out.decode("ascii", errors="replace")

    def test_second_run_into_a_held_folder_ends_at_once(self):
        first = self.zepcli(seconds=20)
        self.addCleanup(lambda: first.poll() is None and (first.kill(), first.wait(timeout=60)))
        deadline = time.monotonic() + 180
        while not os.path.exists(self.marker):
            self.assertIsNone(first.poll(), "the first run ended before its command ran")
            self.assertLess(time.monotonic(), deadline, "the first run's command never started")
            time.sleep(0.2)
        before = sorted(os.listdir(self.logdir))

        code, out = self.finish(self.zepcli(seconds=0), timeout=120)
        self.assertEqual(code, 1, out)
        self.assertIn("Another collection is running in the log folder " + zeptest.windows_path(self.logdir) +
                      "\\. Wait until it has finished, or choose another log folder.", out)
        self.assertNotIn("Archived logs are located at", out)
        self.assertIsNone(first.poll(), "the second run ended before the first")
        self.assertEqual(sorted(os.listdir(self.logdir)), before, "the second run left the folder as it was")

        code, out = self.finish(first)
        self.assertEqual(code, 0, out)
        with zipfile.ZipFile(zeptest.archive_in(self.logdir)) as z:
            self.assertIsNone(z.testzip())
            outputs = [n for n in z.namelist() if n.endswith("ZEP-Sysinfo-DrvQuery.csv")]
            self.assertEqual(len(outputs), 1, z.namelist())
            self.assertIn("working", z.read(outputs[0]).decode("utf-16"))
        self.assertFalse(os.path.exists(os.path.join(self.logdir, "zep.lock")), "the lock goes with the run")

        code, out = self.finish(self.zepcli(seconds=0))
        self.assertEqual(code, 0, out)
        self.assertIn("Archived logs are located at", out)


if __name__ == "__main__":
    unittest.main()
