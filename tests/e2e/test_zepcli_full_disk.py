"""zepcli.exe under Wine with its log folder on a drive that fills up during the run: a small
tmpfs mounted by the test and linked as a drive letter in the prefix, filled once the run has passed
its free-space check and its file-mode command prints. The command is ended at once with a clear
error instead of blocking on its pipe until its time limit, the run goes on with its next task, and
an archive is never reported where none could be written. Needs root for the mount: fails, not
skips, without."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ET
import zipfile

sys.path.insert(0, os.path.dirname(__file__))
import zeptest  # noqa: E402

CONFIG = """<?xml version="1.0"?>
<DiagConfig version="e2e-full-disk">
  <Section option="sysinfo">
    <Driverquery/>
    <RouteTable/>
  </Section>
</DiagConfig>
"""
# More than the 200 MB the run asks for before it starts.
TMPFS_SIZE = "220m"
# How long each stand-in command prints unless it is ended.
COMMAND_SECONDS = 30


def command(args, timeout=60):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=timeout)


class FullDiskTest(unittest.TestCase):
    def setUp(self):
        self.mount = tempfile.mkdtemp(prefix="zep-e2e-tmpfs-")
        self.addCleanup(os.rmdir, self.mount)
        result = command(["mount", "-t", "tmpfs", "-o", "size=" + TMPFS_SIZE, "tmpfs", self.mount])
        self.assertEqual(result.returncode, 0, "cannot mount a tmpfs (the test needs root): " +
                         result.stdout.decode(errors="replace"))
        self.addCleanup(self.unmount)
        dosdevices = os.path.join(zeptest.PREFIX, "dosdevices")
        free = [d for d in "rstuvwxy" if not os.path.lexists(os.path.join(dosdevices, d + ":"))]
        self.assertTrue(free, "no free drive letter in the prefix")
        self.drive = free[0].upper() + ":"
        self.link = os.path.join(dosdevices, free[0] + ":")
        os.symlink(self.mount, self.link)
        self.addCleanup(os.unlink, self.link)

        self.folder = zeptest.install_dir(config=CONFIG)
        self.addCleanup(shutil.rmtree, self.folder, True)
        # Stand-ins for the file-mode "Driverquery" and the element-mode "RouteTable" that follows
        # it, found in the program's folder: Wine's system folders have neither program.
        for name in ("driverquery.exe", "route.exe"):
            shutil.copy(os.path.join(zeptest.BIN, "slow_command.exe"), os.path.join(self.folder, name))
        self.scratch = tempfile.mkdtemp(prefix="zep-e2e-full-")
        self.addCleanup(shutil.rmtree, self.scratch, True)
        self.marker = os.path.join(self.scratch, "slow.pid")
        self.beat = os.path.join(self.scratch, "beat")

    def unmount(self):
        if command(["umount", self.mount]).returncode != 0:
            command(["umount", "-l", self.mount])

    def start_run(self):
        env = zeptest.wine_env({"ZEP_SLOW_MARKER": zeptest.windows_path(self.marker),
                                "ZEP_SLOW_BEAT": zeptest.windows_path(self.beat), "ZEP_SLOW_SECONDS": str(COMMAND_SECONDS)})
        run = subprocess.Popen([zeptest.WINE, os.path.join(self.folder, "zepcli.exe"), "-logdir=" + self.drive + "\\out"],
                               cwd=self.folder, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: run.poll() is None and (run.kill(), run.wait(timeout=60)))
        return run

    def wait_for(self, condition, seconds, what):
        deadline = time.monotonic() + seconds
        while not condition():
            self.assertLess(time.monotonic(), deadline, what)
            time.sleep(0.2)

    def started_command(self):
        try:
            with open(self.marker) as f:
                return f.read()
        except OSError:
            return ""

    def fill_while_the_command_prints(self, run):
        """Fills the drive once the file-mode command prints; returns when the next task's command
        has started, which must be well before the first would have ended by itself."""
        self.wait_for(lambda: os.path.exists(self.beat) or run.poll() is not None, 180, "the command never started")
        self.assertIsNone(run.poll(), "the run ended before its command printed")
        first = self.started_command()
        zeptest.fill(self.mount)
        self.wait_for(lambda: self.started_command() not in ("", first), COMMAND_SECONDS - 5,
                      "the command writing into the full drive was not ended at once")

    def finish(self, run):
        out, _ = run.communicate(timeout=300)
        return run.returncode, out.decode("ascii", errors="replace")

    def test_drive_freed_after_the_failed_write_the_run_goes_on_and_archives(self):
        run = self.start_run()
        self.fill_while_the_command_prints(run)
        os.remove(os.path.join(self.mount, "filler"))
        code, out = self.finish(run)
        self.assertEqual(code, 0, out)
        match = re.search(r"Archived logs are located at:\r\n  (.+_zeplog\.zip)\r\n", out)
        self.assertIsNotNone(match, out)
        archive = os.path.join(self.mount, "out", match.group(1).split("\\")[-1])
        with zipfile.ZipFile(archive) as z:
            self.assertIsNone(z.testzip())
            log = ET.fromstring(z.read(next(n for n in z.namelist() if n.endswith("/zeplog.xml"))))
        lines = [e for route in log.iter("RouteTable") for e in route.iter("br")]
        self.assertTrue(lines, "the next task's output is in the log")
        errors = [e.get("Error") for e in log.iter() if e.get("Error")]
        self.assertEqual(len(errors), 1, ET.tostring(log))
        self.assertRegex(errors[0], r"^Could not write .*ZEP-Sysinfo-DrvQuery\.csv: .+ The command was ended\.$")

    def test_drive_full_to_the_end_no_archive_is_reported(self):
        run = self.start_run()
        self.fill_while_the_command_prints(run)
        code, out = self.finish(run)
        self.assertEqual(code, 1, out)
        self.assertNotIn("Archived logs are located at", out)
        match = re.search(r"ZEP could not write the logs archive: no archive exists at\r\n  (.+_zeplog\.zip)\r\n", out)
        self.assertIsNotNone(match, out)
        self.assertFalse(os.path.exists(os.path.join(self.mount, "out", match.group(1).split("\\")[-1])))


if __name__ == "__main__":
    unittest.main()
