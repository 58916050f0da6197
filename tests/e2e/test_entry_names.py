"""Archive entry names in a zepcli.exe run under Wine on real folders, drives and keys: one file
reached by two patterns that differ in case is one entry, named as on disk; files of one name cut
to the size limit, the same path on two drives, and two registry keys whose dump names meet keep
an entry each. Every entry's name and content is checked with Python's zipfile, and the result
log names the entry that each copy went to."""
import os
import random
import shutil
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET
import zipfile

sys.path.insert(0, os.path.dirname(__file__))
import zeptest  # noqa: E402

KEY = "HKEY_CURRENT_USER\\Software\\ZepE2ENames%d" % os.getpid()
FOLDER = "zep-e2e-names-%d" % os.getpid()
# A drive of the prefix that stands for a host folder of this test only.
DRIVE = "m:"

CONFIG = """<?xml version="1.0"?>
<DiagConfig version="e2e-names" maxsize="1">
  <Section option="sysinfo">
    <CollectFiles path="{data}\\logs\\*"/>
    <CollectFiles path="{data}\\*\\Logs\\*.log"/>
    <CollectFiles path="{data}\\one\\*"/>
    <CollectFiles path="{data}\\two\\*"/>
    <CollectFiles path="{data}\\three\\*"/>
    <CollectFiles path="C:\\{folder}\\note.txt"/>
    <CollectFiles path="M:\\{folder}\\note.txt"/>
    <CollectReg reg="{key}\\a:b"/>
    <CollectReg reg="{key}\\a*b"/>
  </Section>
</DiagConfig>
"""


def reg(*args):
    code, _ = zeptest.run("reg", list(args))
    return code


def entry_of(windows_path):
    """The entry name of a path: without its drive, with slashes."""
    return windows_path[3:].replace("\\", "/")


class EntryNamesUnderWine(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = zeptest.install_dir()
        cls.data = os.path.join(cls.folder, "data")
        rng = random.Random(20)
        cls.cut = {}
        for sub, name in (("one", "big.log"), ("two", "big.log"), ("three", "BIG.LOG")):
            cls.cut[sub] = bytes(rng.getrandbits(8) for _ in range(2 << 20))
            cls.write(os.path.join(cls.data, sub, name), cls.cut[sub])
        cls.write(os.path.join(cls.data, "logs", "app.log"), b"one file, two patterns\r\n")

        cls.drive_c = os.path.join(zeptest.PREFIX, "drive_c", FOLDER)
        cls.write(os.path.join(cls.drive_c, "note.txt"), b"on drive C\r\n")
        cls.drive_m = tempfile.mkdtemp(prefix="zep-e2e-drive-")
        cls.write(os.path.join(cls.drive_m, FOLDER, "note.txt"), b"on drive M\r\n")
        cls.link = os.path.join(zeptest.PREFIX, "dosdevices", DRIVE)
        os.symlink(cls.drive_m, cls.link)

        assert reg("add", KEY + "\\a:b", "/v", "Which", "/d", "colon", "/f") == 0
        assert reg("add", KEY + "\\a*b", "/v", "Which", "/d", "star", "/f") == 0

        with open(os.path.join(cls.folder, "zepconfig.xml"), "w", newline="\r\n") as f:
            f.write(CONFIG.format(data=zeptest.windows_path(cls.data), folder=FOLDER, key=KEY))
        cls.logdir = os.path.join(cls.folder, "out")
        code, stdout = zeptest.zepcli(cls.folder, ["-sysinfo", "-logdir=" + zeptest.windows_path(cls.logdir)])
        text = stdout.decode("cp1252")
        match = zeptest.ARCHIVE_LINE.search(text)
        assert code == 0 and match, text
        cls.archive = os.path.join(cls.logdir, match.group(1).rsplit("\\", 1)[1])
        cls.copies = entry_of(zeptest.windows_path(cls.logdir)) + "/"
        cls.tasks = list(ET.parse(os.path.join(cls.logdir, "zeplog.xml")).getroot().find("Section"))

    @classmethod
    def tearDownClass(cls):
        reg("delete", KEY, "/f")
        os.remove(cls.link)
        shutil.rmtree(cls.drive_m, ignore_errors=True)
        shutil.rmtree(cls.drive_c, ignore_errors=True)
        shutil.rmtree(cls.folder, ignore_errors=True)

    @staticmethod
    def write(path, content):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(content)

    def read_archive(self):
        with zipfile.ZipFile(self.archive) as z:
            self.assertIsNone(z.testzip())
            return {name: z.read(name) for name in z.namelist()}

    def test_no_two_entries_share_a_name_even_without_regard_to_case(self):
        names = list(self.read_archive())
        self.assertEqual(len({n.lower() for n in names}), len(names), names)

    def test_every_entry_holds_the_content_of_its_own_file(self):
        entries = self.read_archive()
        logs = entry_of(zeptest.windows_path(os.path.join(self.data, "logs", "app.log")))
        expected = {
            # One file, named with the case it has on disk.
            logs: b"one file, two patterns\r\n",
            self.copies + "big.log(trunc)": self.cut["one"][-1048576:],
            self.copies + "big(2).log(trunc)": self.cut["two"][-1048576:],
            self.copies + "BIG(3).LOG(trunc)": self.cut["three"][-1048576:],
            FOLDER + "/note.txt": b"on drive C\r\n",
            self.copies + "note(2).txt": b"on drive M\r\n",
        }
        for name, content in expected.items():
            self.assertIn(name, entries)
            self.assertEqual(entries[name], content, name)
        self.assertEqual([n for n in entries if n.lower().endswith("/app.log")], [logs])
        dumps = {n: c for n, c in entries.items() if "REG-HKCU-Software-ZepE2ENames" in n}
        self.assertEqual(sorted(n.rsplit("/", 1)[1] for n in dumps),
                         ["REG-HKCU-Software-ZepE2ENames%d-a_b%s.xml" % (os.getpid(), counter)
                          for counter in ("(2)", "")])
        for name, content in dumps.items():
            self.assertIn(b'Data="star"' if "(2)" in name else b'Data="colon"', content, name)
        self.assertEqual([n for n in os.listdir(self.logdir) if "(trunc)" in n or n.startswith("note")], [],
                         "copies are deleted")

    def test_the_result_log_names_the_entry_of_every_copy(self):
        collected = [child for task in self.tasks if task.tag == "CollectFiles" for child in task]
        self.assertEqual([c.get("Status") for c in collected], ["Archive successful"] * len(collected))
        entries = [(c.get("Name").rsplit("\\", 2)[-2] + "\\" + c.get("Name").rsplit("\\", 1)[-1],
                    c.get("ArchiveEntry")) for c in collected]
        self.assertEqual(entries, [
            ("logs\\app.log", None),
            ("Logs\\app.log", None),
            ("one\\big.log(trunc)", self.copies + "big.log(trunc)"),
            ("two\\big.log(trunc)", self.copies + "big(2).log(trunc)"),
            ("three\\BIG.LOG(trunc)", self.copies + "BIG(3).LOG(trunc)"),
            (FOLDER + "\\note.txt", None),
            (FOLDER + "\\note.txt", self.copies + "note(2).txt"),
        ])
        dumps = [t for t in self.tasks if t.tag == "CollectReg"]
        self.assertEqual([d.get("Success") for d in dumps], ["Registry data archived"] * 2)
        self.assertNotEqual(dumps[0].get("OutputFile"), dumps[1].get("OutputFile"))


if __name__ == "__main__":
    unittest.main()
