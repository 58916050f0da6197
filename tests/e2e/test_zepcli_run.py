"""A complete zepcli.exe run under Wine: the archive holds the configuration, the main log, the
extra logs and the command outputs, and the run's temporary files are gone afterwards."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET
import zipfile

sys.path.insert(0, os.path.dirname(__file__))
import zeptest  # noqa: E402

# File-mode commands that print something under Wine ("net user", "assoc"); Wine's tasklist
# prints nothing in CSV form.
CONFIG = """<?xml version="1.0"?>
<DiagConfig version="e2e-run">
  <Section option="sysinfo">
    <OS/>
    <IpConfig log="ZEP-e2e-Network.xml"/>
    <net-user endlog="yes"/>
    <EnvVars/>
  </Section>
  <Section option="corvan">
    <Product name="Corvan Anti-Virus" productlog="ZEP-e2e-AntiVirus.xml">
      <assoc/>
    </Product>
  </Section>
</DiagConfig>
"""


class ZepcliRunTest(unittest.TestCase):
    def setUp(self):
        self.folder = zeptest.install_dir(config=CONFIG)
        self.out = tempfile.mkdtemp(prefix="zep-e2e-run-")

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)
        shutil.rmtree(self.out, ignore_errors=True)

    def test_full_run_archives_logs_and_outputs_and_cleans_up(self):
        logdir = os.path.join(self.out, "run")
        code, stdout = zeptest.zepcli(self.folder, ["-logdir=" + zeptest.windows_path(logdir)])
        text = stdout.decode("ascii")
        expected = ("\r\nZepscope version: " + re.escape(zeptest.VERSION) +
                    "\r\nZEP configuration file version: e2e-run\r\n\r\n"
                    "Information to be collected:\r\n- System information\r\n- Corvan products installed\r\n"
                    "\r\n\r\nZEP has finished collecting the requested information.\r\n"
                    "Archived logs are located at:\r\n  (.*)_zeplog\\.zip\r\n")
        match = re.fullmatch(expected, text)
        self.assertIsNotNone(match, text)
        self.assertEqual(code, 0)

        archive_name = (match.group(1) + "_zeplog.zip").split("\\")[-1]
        self.assertRegex(archive_name, r"^.+_\d{8}_\d{6}_zeplog\.zip$")
        # Only the main log, the report page, the manifest and the archive stay: extra logs and
        # command outputs were deleted.
        self.assertEqual(sorted(os.listdir(logdir)),
                         sorted(["zeplog.xml", "zepreport.html", "zepmanifest.json", archive_name]))

        archive = os.path.join(logdir, archive_name)
        self.assertEqual(subprocess.run(["unzip", "-tq", archive], stdout=subprocess.DEVNULL).returncode, 0)
        with zipfile.ZipFile(archive) as z:
            self.assertIsNone(z.testzip())
            entries = zeptest.entries_by_name(z)
            for name in ["zepconfig.xml", "zeplog.xml", "ZEP-e2e-Network.xml", "ZEP-e2e-AntiVirus.xml",
                         "ZEP-Sysinfo-User-All.txt", "ZEP-Sysinfo-FileAssoc.txt"]:
                self.assertIn(name, entries)
            network = ET.fromstring(z.read(entries["ZEP-e2e-Network.xml"]))
            product = ET.fromstring(z.read(entries["ZEP-e2e-AntiVirus.xml"]))

        # Results routed to the extra logs are not in the main log.
        main = ET.parse(os.path.join(logdir, "zeplog.xml")).getroot()
        sysinfo = [s for s in main.findall("Section") if s.get("option") == "sysinfo"][0]
        self.assertEqual([e.tag for e in sysinfo], ["OS", "EnvVars"])
        self.assertEqual([e.tag for e in network.find("Section")], ["IpConfig", "net-user"])
        self.assertEqual([e.get("Name") for e in product.find("Section")], ["Corvan Anti-Virus"])

    def test_listings_of_the_log_folder_leave_the_runs_own_entries_out(self):
        # With four jobs the file commands after the listing run before their turn; the lock and
        # the folder where their files wait are the run's, not the customer's.
        logdir = os.path.join(self.out, "listed")
        folder = zeptest.windows_path(logdir)
        config = LISTING_CONFIG.format(logdir=folder)
        with open(os.path.join(self.folder, "zepconfig.xml"), "w", newline="\r\n") as f:
            f.write(config)
        code, _ = zeptest.zepcli(self.folder, ["-jobs=4", "-logdir=" + folder])
        self.assertEqual(code, 0)
        main = ET.parse(os.path.join(logdir, "zeplog.xml")).getroot()
        listing = ET.tostring(main.find("Section/ListFiles"), encoding="unicode")
        self.assertIn("zeplog.xml", listing)
        self.assertNotIn("zep.lock", listing)
        self.assertNotIn("zep-staging", listing)
        self.assertEqual(main.find("Section/CollectFiles").get("Error"), "Invalid path.  (error code: 2)")
        self.assertEqual([e.tag for e in main.find("Section")], ["ListFiles", "CollectFiles", "net-user", "assoc"])


LISTING_CONFIG = """<?xml version="1.0"?>
<DiagConfig version="e2e-listing">
  <Section option="sysinfo">
    <ListFiles path="{logdir}\\*" recursive="true"/>
    <CollectFiles path="{logdir}\\ZEP-Sysinfo-FileAssoc.txt"/>
    <net-user/>
    <assoc/>
  </Section>
</DiagConfig>
"""


if __name__ == "__main__":
    unittest.main()
