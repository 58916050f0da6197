"""Zip archives written under Wine through the engine's archive object and qzip.dll, checked by
`unzip -t` and Python's zipfile: names, CRCs and contents equal to the sources, a truncated copy,
a non-ASCII name, a hidden file, a file another program holds open for writing, a process killed
between two additions, and a file over 4 GiB (sparse on the host)."""
import os
import random
import shutil
import subprocess
import unittest
import zipfile
import zlib

import zeptest

PROGRAMS = ("qzip.dll", "engine_zip_add.exe", "engine_hold_file.exe", "engine_zip_reopen.exe")


def entry_name(host_path):
    """The name qzip gives a file on drive Z: (the host's root): the path without the drive."""
    return os.path.abspath(host_path).lstrip("/")


def unzip_test(archive):
    return subprocess.run(["unzip", "-t", archive], stdout=subprocess.PIPE, stderr=subprocess.STDOUT).returncode


class ArchiveUnderWine(unittest.TestCase):
    def setUp(self):
        self.folder = zeptest.install_dir(files=PROGRAMS)
        self.data = os.path.join(self.folder, "data")
        os.mkdir(self.data)
        self.archive = os.path.join(self.folder, "out.zip")
        self.add = os.path.join(self.folder, "engine_zip_add.exe")

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def write(self, name, content):
        path = os.path.join(self.data, name)
        with open(path, "wb") as f:
            f.write(content)
        return path

    def start(self, program, args):
        return subprocess.Popen([zeptest.WINE, program, *args], env=zeptest.wine_env(), stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)

    def test_files_of_every_kind_are_stored_with_their_contents(self):
        rng = random.Random(7)
        lines = b"".join(b"2012-10-03 14:15:%02d service %d state %s\r\n" % (i % 60, i, rng.choice([b"ok", b"busy"]))
                         for i in range(6000))
        sources = {
            "service.log": lines,
            "random.bin": bytes(rng.getrandbits(8) for _ in range(100000)),
            "large.dat": (lines + bytes(rng.getrandbits(8) for _ in range(4096))) * 100,  # chunked path
            "caf\u00e9 \u00fc.txt": b"non-ASCII name\r\n",
            ".hidden.cfg": b"hidden=1\r\n",
        }
        paths = {name: self.write(name, content) for name, content in sources.items()}
        held = os.path.join(self.data, "held.log")
        holder = self.start(os.path.join(self.folder, "engine_hold_file.exe"),
                            [zeptest.windows_path(held), "written while held open"])
        try:
            self.assertEqual(holder.stdout.readline().strip(), b"holding")
            big = self.write("tail.log", bytes(range(256)) * 40)
            args = [zeptest.windows_path(self.archive)]
            args += [zeptest.windows_path(p) for p in [*paths.values(), held]]
            args += ["-limit", "1000", zeptest.windows_path(big)]
            code, out = zeptest.run(self.add, args, timeout=300)
        finally:
            holder.communicate(b"\n", timeout=60)
        self.assertEqual(code, 0, out)
        self.assertEqual(unzip_test(self.archive), 0)

        with zipfile.ZipFile(self.archive) as z:
            self.assertIsNone(z.testzip())
            expected = {entry_name(paths[name]): content for name, content in sources.items()}
            expected[entry_name(held)] = b"written while held open"
            # The cut copy is made beside the archive.
            expected[entry_name(os.path.join(self.folder, "tail.log(trunc)"))] = (bytes(range(256)) * 40)[-1000:]
            self.assertEqual(sorted(z.namelist()), sorted(expected))
            for name, content in expected.items():
                self.assertEqual(z.read(name), content, name)
                self.assertFalse(name.startswith("/") or ".." in name.split("/"), name)
            self.assertTrue(z.getinfo(entry_name(paths["caf\u00e9 \u00fc.txt"])).flag_bits & 0x800)
            self.assertTrue(z.getinfo(entry_name(paths[".hidden.cfg"])).external_attr & 0x2, "hidden attribute")
            self.assertEqual(z.getinfo(entry_name(paths["service.log"])).compress_type, zipfile.ZIP_DEFLATED)
        self.assertEqual(open(big, "rb").read(), bytes(range(256)) * 40, "the source of the copy is untouched")

    def test_archive_kept_open_between_additions_does_not_stand_in_the_way(self):
        """Renamed, read or started anew by others while qzip keeps it open between additions."""
        code, output = zeptest.run(os.path.join(self.folder, "engine_zip_reopen.exe"), [zeptest.windows_path(self.data)])
        self.assertEqual(code, 0, output.decode(errors="replace"))
        with zipfile.ZipFile(os.path.join(self.data, "moved.zip")) as z:
            self.assertEqual(z.namelist(), [entry_name(os.path.join(self.data, n)) for n in ("a.txt", "b.txt")])
        with zipfile.ZipFile(os.path.join(self.data, "out.zip")) as z:
            self.assertEqual(z.namelist(), [entry_name(os.path.join(self.data, "d.txt"))])
            self.assertEqual(z.read(z.namelist()[0]), b"d holds a line\r\n")

    def test_process_killed_between_additions_leaves_a_valid_archive(self):
        paths = [self.write("part%d.txt" % i, b"part %d\r\n" % i * 1000) for i in range(3)]
        adder = self.start(self.add, [zeptest.windows_path(self.archive), "-pause"] +
                           [zeptest.windows_path(p) for p in paths])
        try:
            self.assertTrue(adder.stdout.readline().startswith(b"added"))
            adder.stdin.write(b"\n")
            adder.stdin.flush()
            self.assertTrue(adder.stdout.readline().startswith(b"added"))
        finally:
            adder.kill()
            adder.wait(timeout=60)
        self.assertEqual(unzip_test(self.archive), 0)
        with zipfile.ZipFile(self.archive) as z:
            self.assertIsNone(z.testzip())
            self.assertEqual(z.namelist(), [entry_name(p) for p in paths[:2]])
            self.assertEqual(z.read(entry_name(paths[1])), b"part 1\r\n" * 1000)

    def test_file_over_4_gib_is_stored_with_zip64_records(self):
        path = os.path.join(self.data, "sparse.img")
        size = (4 << 30) + (1 << 20) + 3
        with open(path, "wb") as f:
            f.truncate(size)
            for offset in (0, 1 << 31, (4 << 30) + 17, size - 20):
                f.seek(offset)
                f.write(b"mark%d" % offset)
        self.assertEqual(os.path.getsize(path), size)
        crc = 0
        with open(path, "rb") as f:
            for block in iter(lambda: f.read(1 << 24), b""):
                crc = zlib.crc32(block, crc)
        small = self.write("after.txt", b"an entry after the large one\r\n")
        code, out = zeptest.run(self.add, [zeptest.windows_path(self.archive), zeptest.windows_path(path),
                                           zeptest.windows_path(small)], timeout=600)
        self.assertEqual(code, 0, out)
        self.assertEqual(unzip_test(self.archive), 0)
        with zipfile.ZipFile(self.archive) as z:
            info = z.getinfo(entry_name(path))
            self.assertEqual((info.file_size, info.CRC), (size, crc))
            self.assertEqual(z.read(entry_name(small)), b"an entry after the large one\r\n")


if __name__ == "__main__":
    unittest.main()
