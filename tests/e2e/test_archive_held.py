"""The logs archive during a run of zepcli.exe under Wine: held so that Windows can neither delete
nor rename it, and, when it vanishes all the same (deleted behind Wine's back, as on a network
folder), a run that says so: exit code 1, a message, and a result log that names the entries lost
and no longer calls their results archived."""
import os
import shutil
import subprocess
import tempfile
import unittest
import xml.etree.ElementTree as ET
import zipfile

import zeptest

# A file collected first (so that the archive exists), then the slow stand-in as zeptest.SLOW_PROGRAM.
CONFIG = """<?xml version="1.0"?>
<DiagConfig version="held">
  <Section option="sysinfo">
    <CollectFiles path="{data}\\*"/>
    <RouteTable/>
    <EnvVars/>
  </Section>
</DiagConfig>
"""


class ArchiveHeldDuringTheRun(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="zep-e2e-held-")
        self.addCleanup(shutil.rmtree, self.scratch, True)
        self.data = os.path.join(self.scratch, "data")
        os.mkdir(self.data)
        with open(os.path.join(self.data, "service.log"), "wb") as f:
            f.write(b"2012-10-03 14:15:02 service started\r\n" * 100)
        self.logdir = os.path.join(self.scratch, "run")
        self.marker = os.path.join(self.scratch, "slow.pid")
        self.folder = zeptest.install_dir(config=CONFIG.format(data=zeptest.windows_path(self.data)))
        self.addCleanup(shutil.rmtree, self.folder, True)
        shutil.copy(os.path.join(zeptest.BIN, "slow_command.exe"), os.path.join(self.folder, zeptest.SLOW_PROGRAM))

    def run_and_meddle(self, meddle):
        """Runs zepcli.exe, calls meddle(archive) while the slow command runs, and returns the exit
        code and the output."""
        run = subprocess.Popen([zeptest.WINE, os.path.join(self.folder, "zepcli.exe"),
                                "-logdir=" + zeptest.windows_path(self.logdir)], cwd=self.folder,
                               env=zeptest.wine_env({"ZEP_SLOW_MARKER": zeptest.windows_path(self.marker),
                                                     "ZEP_SLOW_SECONDS": "8"}),
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        try:
            self.assertTrue(zeptest.wait_until(lambda: os.path.exists(self.marker) and os.path.getsize(self.marker) > 0, 120))
            archive = zeptest.archive_in(self.logdir)
            meddle(archive)
            output, _ = run.communicate(timeout=300)
        finally:
            if run.poll() is None:
                run.kill()
                run.wait()
        return run.returncode, output.decode(errors="replace")

    def test_windows_can_neither_delete_nor_rename_the_archive_of_a_run(self):
        def delete_and_rename(archive):
            for command in ("del /f /q", "ren"):
                target = [zeptest.windows_path(archive)] + (["moved.zip"] if command == "ren" else [])
                subprocess.run([zeptest.WINE, "cmd", "/c", *command.split(), *target], env=zeptest.wine_env(),
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
                self.assertTrue(os.path.exists(archive), command)

        code, output = self.run_and_meddle(delete_and_rename)
        self.assertEqual(code, 0, output)
        self.assertIn("ZEP has finished collecting", output)
        with zipfile.ZipFile(zeptest.archive_in(self.logdir)) as z:
            names = zeptest.entries_by_name(z)
            self.assertIn("service.log", names)
            self.assertIn("zeplog.xml", names)
        self.assertFalse(os.path.exists(os.path.join(self.logdir, "moved.zip")))

    def test_an_archive_that_vanishes_all_the_same_makes_the_run_say_so(self):
        code, output = self.run_and_meddle(os.remove)
        self.assertEqual(code, 1, output)
        self.assertIn("The logs archive was deleted or renamed while ZEP was running", output)
        self.assertNotIn("ZEP has finished collecting", output)
        with zipfile.ZipFile(zeptest.archive_in(self.logdir)) as z:
            names = zeptest.entries_by_name(z)
            self.assertNotIn("service.log", names)
            log = ET.fromstring(z.read(names["zeplog.xml"]))
        lost = log.find("ArchiveLost")
        self.assertIsNotNone(lost)
        self.assertEqual([e.get("name").split("/")[-1] for e in lost.findall("Entry")], ["service.log"])
        collected = log.find(".//CollectFiles/File")
        self.assertIsNone(collected.get("Status"))
        self.assertTrue(collected.get("Error").startswith("Lost from the logs archive"), collected.attrib)


if __name__ == "__main__":
    unittest.main()
