"""zepcli.exe under Wine killed while it saves a result log of some 25 MB for the last time: the
log left in the log folder is a whole one that a strict parser reads (the previous version), and
the archive opens with every entry added before.

"route" (of "RouteTable") is runner_print.exe in the program's folder, where the run looks for it
since Wine's system folders have none; it prints ZEP_PRINT_MEGABYTES megabytes of lines into the log."""
import os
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
<DiagConfig version="killed-save">
  <Section option="sysinfo">
    <CollectFiles path="{small}"/>
    <RouteTable/>
  </Section>
</DiagConfig>
"""
PRINTED_MEGABYTES = 20
# A file at least this large named like the main log is a save in progress.
SAVING_BYTES = 1 << 20
ATTEMPTS = 5


def saving(logdir):
    """Whether a file named like the main log (the log or a file that will replace it) is large
    enough to be the last save under way."""
    try:
        names = os.listdir(logdir)
    except FileNotFoundError:
        return False
    for name in names:
        if name.startswith("zeplog.xml"):
            try:
                if os.path.getsize(os.path.join(logdir, name)) >= SAVING_BYTES:
                    return True
            except FileNotFoundError:
                pass
    return False


class KilledDuringTheLastLogSave(unittest.TestCase):
    def setUp(self):
        self.folder = zeptest.install_dir()
        shutil.copy(os.path.join(zeptest.BIN, "runner_print.exe"), os.path.join(self.folder, "route.exe"))
        self.out = tempfile.mkdtemp(prefix="zep-killed-save-")
        self.small = os.path.join(self.out, "small.txt")
        with open(self.small, "w") as f:
            f.write("collected before the save\n")

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)
        shutil.rmtree(self.out, ignore_errors=True)

    def kill_during_the_save(self, logdir):
        """Runs until the last save of the main log is under way, then kills the process; False
        when the run ended before that moment was seen."""
        run = subprocess.Popen([zeptest.WINE, os.path.join(self.folder, "zepcli.exe"), "-sysinfo",
                                "-logdir=" + zeptest.windows_path(logdir)], cwd=self.folder,
                               env=zeptest.wine_env({"ZEP_PRINT_MEGABYTES": str(PRINTED_MEGABYTES)}),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            deadline = time.monotonic() + 600
            while run.poll() is None and time.monotonic() < deadline:
                if saving(logdir):
                    run.kill()
                    run.wait(timeout=60)
                    return True
                time.sleep(0.005)
            return False
        finally:
            if run.poll() is None:
                run.kill()
            run.wait(timeout=60)

    def test_the_log_stays_whole_and_the_archive_opens(self):
        with open(os.path.join(self.folder, "zepconfig.xml"), "w", newline="\r\n") as f:
            f.write(CONFIG.format(small=zeptest.windows_path(self.small)))
        for attempt in range(ATTEMPTS):
            logdir = os.path.join(self.out, "run%d" % attempt)
            if self.kill_during_the_save(logdir):
                break
        else:
            self.fail("no run was seen saving its log in %d attempts" % ATTEMPTS)

        # The log is the last whole one: the skeleton written at the start.
        log = ET.parse(os.path.join(logdir, "zeplog.xml")).getroot()
        self.assertEqual(log.tag, "zeplog")
        self.assertEqual([s.get("option") for s in log], ["sysinfo"])

        archive = zeptest.archive_in(logdir)
        with zipfile.ZipFile(archive) as z:
            self.assertIsNone(z.testzip())
            self.assertEqual(sorted(zeptest.entries_by_name(z)), ["small.txt"])
        result = subprocess.run(["unzip", "-tq", archive], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.assertEqual(result.returncode, 0, result.stdout.decode(errors="replace"))
        result = subprocess.run(["7z", "t", archive], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.assertEqual(result.returncode, 0, result.stdout.decode(errors="replace"))

if __name__ == "__main__":
    unittest.main()
