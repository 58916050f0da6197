"""Extra logs that cannot be written under Wine: a "log" naming a path, not a plain file name of the
log folder. The run still ends well, and the results meant for that log are in the archived main
log, each with the reason in "LogError"."""
import os
import shutil
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET
import zipfile

sys.path.insert(0, os.path.dirname(__file__))
import zeptest  # noqa: E402

CONFIG = """<?xml version="1.0"?>
<DiagConfig version="e2e-extra-logs">
  <Section option="sysinfo">
    <OS/>
    <EnvVars log="sub\\dir\\x.xml"/>
    <OS endlog=""/>
    <EnvVars/>
  </Section>
</DiagConfig>
"""


class ExtraLogInMissingFolderTest(unittest.TestCase):
    def setUp(self):
        self.folder = zeptest.install_dir(config=CONFIG)
        self.out = tempfile.mkdtemp(prefix="zep-e2e-extra-")

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)
        shutil.rmtree(self.out, ignore_errors=True)

    def test_results_reach_the_archive_with_the_failure_on_record(self):
        logdir = os.path.join(self.out, "run")
        code, stdout = zeptest.zepcli(self.folder, ["-logdir=" + zeptest.windows_path(logdir)])
        text = stdout.decode("ascii")
        self.assertEqual(code, 0, text)
        self.assertNotIn("Failed to archive", text)
        self.assertFalse(os.path.exists(os.path.join(logdir, "sub")))

        with zipfile.ZipFile(zeptest.archive_in(logdir)) as z:
            self.assertIsNone(z.testzip())
            entries = zeptest.entries_by_name(z)
            self.assertNotIn("x.xml", entries)
            main = ET.fromstring(z.read(entries["zeplog.xml"]))

        sysinfo = [s for s in main.findall("Section") if s.get("option") == "sysinfo"][0]
        self.assertEqual([e.tag for e in sysinfo], ["OS", "EnvVars", "OS", "EnvVars"])
        expected = 'The file name "sub\\dir\\x.xml" cannot be used: it holds a path separator.'
        self.assertEqual([e.get("LogError") for e in sysinfo], [None, expected, expected, None])


if __name__ == "__main__":
    unittest.main()
