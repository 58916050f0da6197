"""Registry and event-log tasks in a zepcli.exe run under Wine: three tasks share one dump file,
which is archived once, whole and well-formed (checked by xmllint); the event-log task, whose
backup Wine only pretends to make, reports its failure and the run goes on. Keys named with control
characters and values of every kind current Windows writes are dumped readably."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET
import zipfile

sys.path.insert(0, os.path.dirname(__file__))
import zeptest  # noqa: E402

KEY = "HKEY_CURRENT_USER\\Software\\ZepE2E%d" % os.getpid()

CONFIG = """<?xml version="1.0"?>
<DiagConfig version="e2e-registry">
  <Section option="sysinfo">
    <CollectReg reg="{key}\\First" reglog="ZEP-REG-e2e.xml"/>
    <CollectReg reg="{key}\\Second"/>
    <CollectReg reg="{key}\\Missing" regendlog="yes"/>
    <EventLog source="ZepE2E"/>
    <EnvVars/>
  </Section>
</DiagConfig>
""".format(key=KEY)


def reg(*args):
    code, _ = zeptest.run("reg", list(args))
    return code


class RegistryDumpRunTest(unittest.TestCase):
    def setUp(self):
        self.assertEqual(reg("add", KEY + "\\First", "/v", "Markup", "/d", "<a href=\"x\">AT&T</a>", "/f"), 0)
        self.assertEqual(reg("add", KEY + "\\First", "/v", "Tab\tName", "/t", "REG_DWORD", "/d", "7", "/f"), 0)
        self.assertEqual(reg("add", KEY + "\\Second\\Deeper", "/v", "List", "/t", "REG_MULTI_SZ",
                             "/d", "a\\0b", "/f"), 0)
        self.folder = zeptest.install_dir(config=CONFIG)
        self.out = tempfile.mkdtemp(prefix="zep-e2e-reg-")

    def tearDown(self):
        reg("delete", KEY, "/f")
        shutil.rmtree(self.folder, ignore_errors=True)
        shutil.rmtree(self.out, ignore_errors=True)

    def test_shared_dump_file_is_archived_whole(self):
        logdir = os.path.join(self.out, "run")
        code, stdout = zeptest.zepcli(self.folder, ["-logdir=" + zeptest.windows_path(logdir)])
        self.assertEqual(code, 0, stdout)

        main = ET.parse(os.path.join(logdir, "zeplog.xml")).getroot()
        sysinfo = [s for s in main.findall("Section") if s.get("option") == "sysinfo"][0]
        self.assertEqual([e.tag for e in sysinfo], ["CollectReg"] * 3 + ["EventLog", "EnvVars"])
        first, second, third, eventlog = list(sysinfo)[:4]
        dump_path = zeptest.windows_path(logdir) + "\\ZEP-REG-e2e.xml"
        for result in (first, second):
            self.assertEqual(result.get("OutputFile"), dump_path)
            self.assertIsNone(result.get("Success"))
        self.assertEqual(third.get("Error"), "Key or value not found")
        self.assertEqual(third.get("Success"), "Registry data archived")
        self.assertEqual(eventlog.get("source"), "ZepE2E")
        # Wine's backup is a stub that writes no file: the reason says so.
        self.assertTrue(eventlog.get("Error").startswith("Failed to save file to archive. (error 2: "),
                        eventlog.get("Error"))

        with zipfile.ZipFile(zeptest.archive_in(logdir)) as z:
            names = [n for n in z.namelist() if n.endswith("ZEP-REG-e2e.xml")]
            self.assertEqual(len(names), 1)
            dump = z.read(names[0])
        # The run deleted the dump once it was archived.
        self.assertFalse(os.path.exists(os.path.join(logdir, "ZEP-REG-e2e.xml")))

        self.assertTrue(dump.startswith(b'<?xml version="1.0" encoding="windows-1252" ?>\r\n<zeplog>\r\n'))
        self.assertNotIn(b"\n", dump.replace(b"\r\n", b""))
        checked = subprocess.run(["xmllint", "--noout", "-"], input=dump, stderr=subprocess.PIPE)
        self.assertEqual(checked.returncode, 0, checked.stderr)

        root = ET.fromstring(dump)
        passes = root.find("Section").findall("CollectReg")
        self.assertEqual([p.get("Name") for p in passes], [KEY + "\\First", KEY + "\\Second", KEY + "\\Missing"])
        values = {v.get("Name"): v.get("Data") for p in passes for v in p.iter("Value")}
        self.assertEqual(values, {"Markup": "<a href=\"x\">AT&T</a>", "Tab%09Name": "00000007", "List": "a; b"})
        keys = [k.get("Name") for k in passes[1].findall("Key")]
        self.assertEqual(keys, [KEY + "\\Second", KEY + "\\Second\\Deeper"])


HIDDEN_CONFIG = """<?xml version="1.0"?>
<DiagConfig version="e2e-registry-hidden">
  <Section option="sysinfo">
    <CollectReg reg="{key}\\Hidden" reglog="ZEP-REG-hidden.xml" regendlog="yes"/>
  </Section>
</DiagConfig>
""".format(key=KEY)

# Values of the types that have no text of their own, as a .reg file writes them.
TYPES_REG = """Windows Registry Editor Version 5.00\r
\r
[{key}\\Hidden\\Types]\r
"Qword"=hex(b):88,77,66,55,44,33,22,11\r
"BigEndian"=hex(5):12,34,56,78\r
"None"=hex(0):41,42\r
""".format(key=KEY)


class HiddenKeysAndOtherTypesTest(unittest.TestCase):
    """Keys named with control characters, as malware hides them, and values of the types that
    current Windows writes besides strings and 32-bit numbers: the dump stays readable by any XML
    reader and names and shows them all."""
    NAMES = {"ctl\x01key": "ctl%01key", "tab\tkey": "tab%09key", "cr\rkey": "cr%0Dkey", "lf\nkey": "lf%0Akey"}

    def setUp(self):
        for name in self.NAMES:
            self.assertEqual(reg("add", KEY + "\\Hidden\\" + name, "/v", "In\x02" + name[:2], "/d", "x\x03y", "/f"), 0)
        self.folder = zeptest.install_dir(config=HIDDEN_CONFIG)
        with open(os.path.join(self.folder, "types.reg"), "wb") as f:
            f.write(TYPES_REG.encode("utf-16"))
        self.assertEqual(reg("import", zeptest.windows_path(os.path.join(self.folder, "types.reg"))), 0)

    def tearDown(self):
        reg("delete", KEY, "/f")
        shutil.rmtree(self.folder, ignore_errors=True)

    def test_the_dump_reads_back_with_every_name_and_value(self):
        logdir = os.path.join(self.folder, "run")
        code, stdout = zeptest.zepcli(self.folder, ["-logdir=" + zeptest.windows_path(logdir)])
        self.assertEqual(code, 0, stdout)
        main = ET.parse(os.path.join(logdir, "zeplog.xml")).getroot()
        self.assertEqual(main.find("Section").find("CollectReg").get("Success"), "Registry data archived")
        with zipfile.ZipFile(zeptest.archive_in(logdir)) as z:
            dump = z.read([n for n in z.namelist() if n.endswith("ZEP-REG-hidden.xml")][0])
        checked = subprocess.run(["xmllint", "--noout", "-"], input=dump, stderr=subprocess.PIPE)
        self.assertEqual(checked.returncode, 0, checked.stderr)

        root = ET.fromstring(dump)
        keys = [k.get("Name") for k in root.iter("Key")]
        for shown in self.NAMES.values():
            self.assertIn(KEY + "\\Hidden\\" + shown, keys)
        values = {(v.get("Name"), v.get("Type")): v.get("Data") for v in root.iter("Value")}
        for name in self.NAMES:
            self.assertEqual(values[("In%02" + name[:2], "REG_SZ")], "x%03y")
        self.assertEqual(values[("Qword", "REG_QWORD")], "1122334455667788")
        self.assertEqual(values[("BigEndian", "REG_DWORD_BIG_ENDIAN")], "12345678")
        self.assertEqual(values[("None", "REG_NONE")], "41 42 ")


if __name__ == "__main__":
    unittest.main()
