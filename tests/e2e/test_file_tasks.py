"""ListFiles and CollectFiles through zepcli.exe under Wine on real folders: wildcards, a file
held open for writing by another program, a sparse file over 4 GiB, a non-ASCII name, a path
longer than 260 characters, the age filter, the version resources of our own libraries, and
files cut to the configuration's size limit (over 4 GiB too), with the run's own log directory and with the
default one. The archive is checked with `unzip -t` and Python's zipfile."""
import hashlib
import os
import random
import shutil
import subprocess
import sys
import time
import unittest
import xml.etree.ElementTree as ET
import zipfile

sys.path.insert(0, os.path.dirname(__file__))
import zeptest  # noqa: E402

CONFIG = """<?xml version="1.0"?>
<DiagConfig version="e2e-files" maxsize="1">
  <Section option="sysinfo">
    <ListFiles path="{data}\\logs\\*" checksums="true"/>
    <ListFiles path="{install}\\*.DLL"/>
    <ListFiles path="{data}\\big"/>
    <ListFiles path="{data}\\deep" recursive="true"/>
    <CollectFiles path="{data}\\logs\\*"/>
    <CollectFiles path="{data}\\big\\*"/>
    <CollectFiles path="{data}\\deep" recursive="true"/>
    <CollectFiles path="{data}\\aged\\*" age="7"/>
  </Section>
</DiagConfig>
"""
SPARSE_SIZE = (4 << 30) + 5
HELD_TEXT = b"written while held open"
NON_ASCII = "caf\u00e9.log"


def entry_name(host_path):
    """The name qzip gives a file on drive Z: (the host's root): the path without the drive."""
    return os.path.abspath(host_path).lstrip("/")


def windows_entry_name(windows_path):
    """The name qzip gives a file of any drive: the path without the drive, with slashes."""
    return windows_path[3:].replace("\\", "/")


def host_path(windows_path):
    """The host path of a path on drive C: of the prefix or on drive Z:."""
    drive, rest = windows_path[:2].upper(), windows_path[2:].replace("\\", "/")
    return (os.path.join(zeptest.PREFIX, "drive_c") if drive == "C:" else "") + rest


class FileTasksUnderWine(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = zeptest.install_dir(files=("zep.dll", "qzip.dll", "zepcli.exe", "engine_hold_file.exe"))
        cls.data = os.path.join(cls.folder, "data")
        rng = random.Random(10)
        cls.contents = {
            "app.log": b"".join(b"%07d service event %d\r\n" % (i, rng.getrandbits(32)) for i in range(100000)),
            "small.log": b"a small log\r\n",
            NON_ASCII: b"non-ASCII name\r\n",
            "empty.log": b"",
        }
        for name, content in cls.contents.items():
            cls.write(os.path.join("logs", name), content)
        sparse = cls.write(os.path.join("big", "sparse.img"), b"")
        with open(sparse, "r+b") as f:
            f.truncate(SPARSE_SIZE)
        deep = "deep"
        while len(os.path.join(cls.data, deep)) < 300:
            deep = os.path.join(deep, "folder_%d" % len(deep))
        cls.deep_file = cls.write(os.path.join(deep, "deep.txt"), b"deep down\r\n")
        old = cls.write(os.path.join("aged", "old.log"), b"ten days old\r\n")
        ten_days_ago = time.time() - 10 * 86400
        os.utime(old, (ten_days_ago, ten_days_ago))
        cls.write(os.path.join("aged", "new.log"), b"written today\r\n")
        with open(os.path.join(cls.folder, "zepconfig.xml"), "w", newline="\r\n") as f:
            f.write(CONFIG.format(data=zeptest.windows_path(cls.data), install=zeptest.windows_path(cls.folder)))

        # One run with a log directory of its own and one with the default, while another
        # program holds a log open for writing.
        cls.held = os.path.join(cls.data, "logs", "held.log")
        holder = subprocess.Popen([zeptest.WINE, os.path.join(cls.folder, "engine_hold_file.exe"),
                                   zeptest.windows_path(cls.held), HELD_TEXT.decode()],
                                  env=zeptest.wine_env(), stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                  stderr=subprocess.DEVNULL)
        try:
            assert holder.stdout.readline().strip() == b"holding"
            cls.logdir = os.path.join(cls.folder, "out")
            cls.own = cls.collect("-logdir=" + zeptest.windows_path(cls.logdir))
            cls.default = cls.collect()
        finally:
            holder.communicate(b"\n", timeout=60)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)
        os.remove(cls.default["archive"])

    @classmethod
    def write(cls, relative, content):
        path = os.path.join(cls.data, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(content)
        return path

    @classmethod
    def collect(cls, *args):
        code, stdout = zeptest.zepcli(cls.folder, ["-sysinfo", *args])
        text = stdout.decode("cp1252")
        match = zeptest.ARCHIVE_LINE.search(text)
        assert code == 0 and match, text
        archive = host_path(match.group(1))
        # The main log as the archive holds it: the one in the default log directory is shared by
        # every run in the prefix.
        with zipfile.ZipFile(archive) as z:
            log = [n for n in z.namelist() if n.endswith("/zeplog.xml")]
            assert len(log) == 1, z.namelist()
            tasks = list(ET.fromstring(z.read(log[0])).find("Section"))
        return {"archive": archive, "windows_folder": match.group(1).rsplit("\\", 1)[0], "tasks": tasks}

    def test_archives_pass_unzip_and_zipfile_checks(self):
        for run in (self.own, self.default):
            result = subprocess.run(["unzip", "-t", run["archive"]], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
            self.assertEqual(result.returncode, 0, result.stdout)
            with zipfile.ZipFile(run["archive"]) as z:
                self.assertIsNone(z.testzip())

    def test_collected_files_are_archived_whole_or_cut_to_their_last_megabyte(self):
        logs = os.path.join(self.data, "logs")
        for run in (self.own, self.default):
            copy_folder = os.path.dirname(run["archive"])
            with zipfile.ZipFile(run["archive"]) as z:
                names = z.namelist()
                self.assertEqual(z.read(entry_name(os.path.join(logs, "small.log"))), b"a small log\r\n")
                self.assertEqual(z.read(entry_name(os.path.join(logs, NON_ASCII))), b"non-ASCII name\r\n")
                self.assertEqual(z.read(entry_name(self.held)), HELD_TEXT)
                self.assertEqual(z.read(entry_name(self.deep_file)), b"deep down\r\n")
                self.assertEqual(z.read(entry_name(os.path.join(self.data, "aged", "new.log"))), b"written today\r\n")
                # Cut to the configuration's limit, made beside the archive whatever the log directory.
                cut = z.read(windows_entry_name(run["windows_folder"] + "\\app.log(trunc)"))
                self.assertEqual(cut, self.contents["app.log"][-1048576:])
                self.assertEqual(z.read(entry_name(os.path.join(logs, "empty.log"))), b"")
                # Over 4 GiB, cut all the same, streamed.
                sparse = z.read(windows_entry_name(run["windows_folder"] + "\\sparse.img(trunc)"))
                self.assertEqual(sparse, bytes(1048576))
                for absent in ("app.log", "sparse.img", "old.log"):
                    self.assertFalse([n for n in names if n.endswith("/" + absent)], absent)
            self.assertEqual([n for n in os.listdir(copy_folder) if "(trunc)" in n], [], "copies are deleted")

    def test_collect_results_give_each_file_its_status(self):
        for run in (self.own, self.default):
            collected = {}
            for task in run["tasks"]:
                if task.tag == "CollectFiles":
                    for child in task:
                        collected[child.get("Name").split("\\")[-1]] = child
            self.assertEqual(collected["app.log(trunc)"].get("SizeInBytes"), str(len(self.contents["app.log"])))
            self.assertEqual(collected["app.log(trunc)"].get("Status"), "Archive successful")
            self.assertEqual(collected["held.log"].get("Status"), "Archive successful")
            self.assertEqual(collected[NON_ASCII].get("Status"), "Archive successful")
            self.assertEqual(collected["deep.txt"].get("Status"), "Archive successful")
            self.assertIsNone(collected["deep.txt"].get("Error"))
            self.assertEqual(collected["empty.log"].get("Status"), "Archive successful")
            self.assertEqual(collected["sparse.img(trunc)"].get("Status"), "Archive successful")
            self.assertIsNone(collected["sparse.img(trunc)"].get("Error"))
            self.assertEqual(collected["old.log"].get("Status"), "Not archived - too old")
            self.assertEqual(collected["new.log"].get("Status"), "Archive successful")

    def test_listings_describe_files_with_digests_sizes_and_versions(self):
        tasks = [t for t in self.own["tasks"] if t.tag == "ListFiles"]
        self.assertEqual(len(tasks), 4)
        logs, libraries, big, _ = tasks
        logs_folder = zeptest.windows_path(os.path.join(self.data, "logs"))
        self.assertEqual(logs.get("PathOnDisk"), logs_folder + "\\*")
        self.assertEqual([c.tag for c in logs], ["Dir"] + ["File"] * 5)
        self.assertEqual(logs[0].get("Name"), "\\\\?\\" + logs_folder + "\\")
        digests = {c.get("Name").split("\\")[-1]: c.get("SHA1") for c in logs[1:]}
        expected = {name: hashlib.sha1(content).hexdigest().upper() for name, content in self.contents.items()}
        expected["held.log"] = hashlib.sha1(HELD_TEXT).hexdigest().upper()
        self.assertEqual(digests, expected)

        versions = {c.get("Name").split("\\")[-1].lower(): (c.get("FileVersion"), c.get("CompanyName"))
                    for c in libraries if c.tag == "File"}
        self.assertEqual(versions, {"qzip.dll": ("1.4.8.0", "Zepscope"), "zep.dll": ("1.4.8.0", "Corvan")})

        sparse = [c for c in big if c.tag == "File"]
        self.assertEqual(len(sparse), 1)
        self.assertEqual((sparse[0].get("SizeInBytes"), sparse[0].get("SizeInBytesHigh")), ("5", "1"))

    def test_a_recursive_listing_describes_every_folder_down_a_long_path(self):
        deep = [t for t in self.own["tasks"] if t.tag == "ListFiles"][3]
        top = os.path.join(self.data, "deep")
        chain = os.path.relpath(os.path.dirname(self.deep_file), top).split(os.sep)
        folders = [c for c in deep if c.tag == "Dir"]
        self.assertEqual(len(folders), 1 + len(chain))
        # Below the top each folder is named with a trailing backslash, the deepest beyond 260
        # characters.
        self.assertTrue(all(f.get("Name").endswith("\\") for f in folders[1:]))
        self.assertGreater(len(folders[-1].get("Name")), 260)
        for folder in folders:
            self.assertIsNone(folder.get("Error"), folder.attrib)
            self.assertEqual(folder.get("Attributes"), "0x10", folder.attrib)
            self.assertIsNotNone(folder.get("LastWriteTime"), folder.attrib)
        files = [c for c in deep if c.tag == "File"]
        self.assertEqual([(f.get("Name").split("\\")[-1], f.get("SizeInBytes"), f.get("Error")) for f in files],
                         [("deep.txt", "11", None)])


if __name__ == "__main__":
    unittest.main()
