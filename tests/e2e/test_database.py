"""The "CorvanDataBaseInfo" task through zepcli.exe under Wine, on a computer without the
management console: the stand-in sqlcmd (sqlcmd_standin.exe as sqlcmd.exe in a folder with a
blank in its name, put on the search path with WINEPATH) answers the 21 queries for every
version; each report is in the archive under its report name and none is left in the
temporary folder."""
import glob
import os
import shutil
import tempfile
import unittest
import xml.etree.ElementTree as ET
import zipfile

import zeptest

CONFIG = """<?xml version="1.0"?>
<DiagConfig version="e2e-database">
  <Section option="sysinfo">
    <CorvanDataBaseInfo/>
  </Section>
</DiagConfig>
"""

PATCH = ["Agent", "Computer", "LastUpdateOperation", "SchemaVersion", "ThirdpartyFile", "Vendor",
         "DetectionCriteria", "Management", "CVE", "Patch"]
PATCH_FILES = ["Agent", "Computer", "LastUpdateOperation", "SchemaVersion", "ThirdpartyFile", "Vendor",
               "PatchDetectionCriteria", "PatchManagement", "PatchCVE", "Patch"]
KEYS = (["CorvanPatch" + k for k in PATCH] + ["CorvanPatch51" + k for k in PATCH] + ["CorvanAllDatabases"])
FILES = (["ZEP-DB-CorvanPatch-%s.csv" % f for f in PATCH_FILES] +
         ["ZEP-DB-CorvanPatch51-%s.csv" % f for f in PATCH_FILES] + ["ZEP-DB-AllDatabases.csv"])


def reports_in_wine_temp():
    return glob.glob(os.path.join(zeptest.PREFIX, "drive_c", "users", "*", "Temp", "ZEP-DB-*.csv"))


class DatabaseQueriesRun(unittest.TestCase):
    def setUp(self):
        self.folder = zeptest.install_dir(config=CONFIG)
        self.out = tempfile.mkdtemp(prefix="zep-e2e-db-")
        self.stand_ins = os.path.join(self.out, "stand ins")
        os.mkdir(self.stand_ins)
        shutil.copy(os.path.join(zeptest.BIN, "sqlcmd_standin.exe"), os.path.join(self.stand_ins, "sqlcmd.exe"))
        for stale in reports_in_wine_temp():
            os.remove(stale)

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)
        shutil.rmtree(self.out, ignore_errors=True)

    def test_reports_of_every_version_are_archived_and_deleted(self):
        logdir = os.path.join(self.out, "run")
        code, stdout = zeptest.zepcli(self.folder, ["-sysinfo", "-logdir=" + zeptest.windows_path(logdir)],
                                      env={"WINEPATH": zeptest.windows_path(self.stand_ins)})
        self.assertEqual(code, 0, stdout)

        main = ET.parse(os.path.join(logdir, "zeplog.xml")).getroot()
        task = main.find("Section/CorvanDataBaseInfo")
        self.assertIsNotNone(task)
        self.assertEqual([c.tag for c in task], KEYS)
        for child, name in zip(task, FILES):
            self.assertEqual(child.get("ArchiveStatus"), "Archive successful", child.attrib)
            self.assertIsNone(child.get("Error"))
            self.assertTrue(child.get("OutputFile").endswith("\\Temp\\" + name), child.get("OutputFile"))
        self.assertEqual(reports_in_wine_temp(), [])

        with zipfile.ZipFile(zeptest.archive_in(logdir)) as z:
            self.assertIsNone(z.testzip())
            entries = zeptest.entries_by_name(z)
            for name in FILES:
                self.assertIn(name, entries)
            agent = z.read(entries["ZEP-DB-CorvanPatch51-Agent.csv"]).decode("ascii")
        self.assertEqual(agent, 'server,database,statement\r\n".\\corvan","CORVANPATCH51",'
                                '"SELECT top 1000 * from dbo.Agent with (nolock)"\r\n')


if __name__ == "__main__":
    unittest.main()
