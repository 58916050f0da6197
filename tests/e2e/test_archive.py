"""Zip archives written under Wine through the engine's archive object and qzip.dll, checked by
`unzip -t` and Python's zipfile: names, CRCs and contents equal to the sources, a truncated copy,
a non-ASCII name, a hidden file, a file another program holds open for writing, a process killed
between two additions or at several moments of a large one (checked by 7-Zip too), and a file over
4 GiB (sparse on the host)."""
import os
import random
import shutil
import subprocess
import time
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


def seven_zip_test(archive):
    result = subprocess.run(["7z", "t", archive], stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=300)
    return result.returncode, result.stdout.decode(errors="replace")


def entries_on_disk(archive):
    try:
        with zipfile.ZipFile(archive) as z:
            return len(z.namelist())
    except (OSError, zipfile.BadZipFile):
        return 0


def wait_for_entries(archive, count, seconds=30):
    deadline = time.monotonic() + seconds
    while entries_on_disk(archive) < count:
        if time.monotonic() > deadline:
            raise AssertionError("%s never held %d entries" % (archive, count))
        time.sleep(0.01)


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
            # The pause that follows commits the second entry at once.
            wait_for_entries(self.archive, 2)
        finally:
            adder.kill()
            adder.wait(timeout=60)
        self.assertEqual(unzip_test(self.archive), 0)
        with zipfile.ZipFile(self.archive) as z:
            self.assertIsNone(z.testzip())
            self.assertEqual(z.namelist(), [entry_name(p) for p in paths[:2]])
            self.assertEqual(z.read(entry_name(paths[1])), b"part 1\r\n" * 1000)

    def test_process_killed_while_a_large_entry_is_added_keeps_the_entries_before_it(self):
        """Killed early, midway and late in the addition of a large entry (its compression, its
        writes over the old directory, its new directory), the archive opens in every reader with
        the entries completed before; an addition that went through is there whole."""
        rng = random.Random(3)
        text = b"".join(b"2012-10-03 14:15:%02d worker %d\r\n" % (i % 60, rng.randrange(1000)) for i in range(40000))
        large = (os.urandom(1 << 20) + text) * 24  # about 60 MB, partly compressible
        small = [self.write("before%d.txt" % i, b"entry %d\r\n" % i * 500) for i in range(2)]
        big = self.write("large.bin", large)
        before = [entry_name(p) for p in small]

        def add_large(archive, kill_after=None):
            """Adds the small files, then the large one, killed kill_after seconds after it began
            (or, for "set aside", once the file has grown past the large entry's size: the copy of
            the directory is in place and the entry's data is being written over the old one);
            the seconds the addition took when it was not killed."""
            adder = self.start(self.add, [zeptest.windows_path(archive), "-pause"] +
                               [zeptest.windows_path(p) for p in [*small, big]])
            try:
                for count, _ in enumerate(small, 1):
                    self.assertTrue(adder.stdout.readline().startswith(b"added"))
                    # The pause commits the entry, as a pause in a run does.
                    wait_for_entries(archive, count)
                    adder.stdin.write(b"\n")
                    adder.stdin.flush()
                started = time.monotonic()
                if kill_after == "set aside":
                    while os.path.getsize(archive) < len(large) and time.monotonic() - started < 120:
                        time.sleep(0.001)
                    adder.kill()
                    adder.wait(timeout=60)
                    return None
                if kill_after is not None:
                    time.sleep(kill_after)
                    adder.kill()
                    adder.wait(timeout=60)
                    return None
                self.assertTrue(adder.stdout.readline().startswith(b"added"))
                return time.monotonic() - started
            finally:
                if adder.poll() is None:
                    adder.kill()
                adder.wait(timeout=60)

        whole = add_large(self.archive)
        for moment in ("set aside", 0.0, 0.05, 0.3, 0.6, 0.9, 1.0):
            with self.subTest(moment=moment):
                archive = os.path.join(self.folder, "killed-%s.zip" % moment)
                add_large(archive, kill_after=moment if moment == "set aside" else moment * whole)
                if moment == "set aside":
                    self.assertGreater(os.path.getsize(archive), len(large))
                self.assertEqual(unzip_test(archive), 0)
                code, report = seven_zip_test(archive)
                self.assertEqual(code, 0, report)
                with zipfile.ZipFile(archive) as z:
                    self.assertIsNone(z.testzip())
                    names = z.namelist()
                    self.assertIn(names, (before, before + [entry_name(big)]))
                    self.assertEqual(z.read(before[1]), b"entry 1\r\n" * 500)
                    if len(names) == 3:
                        self.assertEqual(z.read(entry_name(big)), large)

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
