"""zepcli.exe -check and -plan under Wine: the shipped configuration passes the check, a broken
one gives its finding and exit code 1, and the plan counts a real folder without writing."""
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import zeptest  # noqa: E402

BROKEN = """<?xml version="1.0"?>
<DiagConfig version="broken">
  <Section option="sysinfo">
    <IpConfg/>
  </Section>
</DiagConfig>
"""
PLAN = """<?xml version="1.0"?>
<DiagConfig version="plan">
  <Section option="sysinfo">
    <IpConfig/>
    <CollectFiles path="{data}\\*" maxsize="1"/>
  </Section>
</DiagConfig>
"""


class CheckAndPlanTest(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="zep-e2e-check-")
        self.addCleanup(shutil.rmtree, self.scratch, True)

    def run_cli(self, config, args):
        folder = zeptest.install_dir(config=config)
        self.addCleanup(shutil.rmtree, folder, True)
        code, stdout = zeptest.zepcli(folder, args)
        return code, stdout.decode("ascii", "replace")

    def test_the_shipped_configuration_has_no_errors(self):
        with open(os.path.join(zeptest.SOURCE, "cli", "zepconfig.xml")) as f:
            code, text = self.run_cli(f.read(), ["-check"])
        self.assertTrue(text.endswith("\r\n\r\nThe configuration has no errors.\r\n"), text)
        self.assertEqual(code, 0)

    def test_a_broken_configuration_gives_its_finding_and_exit_code_1(self):
        code, text = self.run_cli(BROKEN, ["-check"])
        self.assertTrue(text.endswith("\r\n\r\nLine 4: unknown task \"IpConfg\"\r\n"), text)
        self.assertEqual(code, 1)

    def test_the_plan_counts_the_files_and_writes_nothing(self):
        data = os.path.join(self.scratch, "data")
        os.makedirs(data)
        for name, size in (("a.log", 1000), ("b.log", 3 * 1048576)):
            with open(os.path.join(data, name), "wb") as f:
                f.write(b"x" * size)
        logdir = os.path.join(self.scratch, "run")
        code, text = self.run_cli(PLAN.format(data=zeptest.windows_path(data)),
                                  ["-plan", "-jobs=3", "-logdir=" + zeptest.windows_path(logdir)])
        self.assertEqual(code, 0, text)
        self.assertIn("Information to be collected:\r\n- System information\r\nSection sysinfo:\r\n"
                      "  IpConfig: ipconfig /all\r\n"
                      "  CollectFiles: %s\\*: 2 files, 1049576 bytes\r\n" % zeptest.windows_path(data), text)
        self.assertIn("External commands at the same time: 3\r\nEstimated archive size: 1.0 MiB of collected files",
                      text)
        self.assertIn("E-mail limit of the dialog program (20.0 MiB): within it\r\n", text)
        self.assertFalse(os.path.exists(logdir))


if __name__ == "__main__":
    unittest.main()
