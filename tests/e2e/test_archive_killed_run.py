"""A CollectFiles run of a few thousand small files under Wine, killed with SIGKILL at moments
spread over its archiving: the archive left behind opens in `unzip -t`, Python's zipfile and
7-Zip, every entry in it is whole, its entries are the first ones of a complete run in order,
and it holds at least every entry that was seen on disk before the kill."""
import glob
import os
import random
import shutil
import subprocess
import sys
import time
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(__file__))
import zeptest  # noqa: E402

CONFIG = """<?xml version="1.0"?>
<DiagConfig version="e2e-killed-run">
  <Section option="sysinfo">
    <CollectFiles path="{data}" recursive="true"/>
  </Section>
</DiagConfig>
"""
FILES = 3000


def archive_in(folder):
    found = glob.glob(os.path.join(folder, "*.zip"))
    return found[0] if found else None


def names_on_disk(archive):
    """The entries a reader sees in the archive now; None while it does not open."""
    try:
        with zipfile.ZipFile(archive) as z:
            return z.namelist()
    except (OSError, zipfile.BadZipFile, TypeError):
        return None


class KilledCollectionRun(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = zeptest.install_dir()
        cls.data = os.path.join(cls.folder, "data")
        rng = random.Random(23)
        words = [b"service", b"state", b"ok", b"busy", b"event", b"queue", b"driver", b"update"]
        for i in range(FILES):
            sub = os.path.join(cls.data, "d%02d" % (i % 30))
            os.makedirs(sub, exist_ok=True)
            size = rng.randrange(2000, 10000)
            line = b" ".join(rng.choice(words) for _ in range(12)) + b"\r\n"
            with open(os.path.join(sub, "event%05d.log" % i), "wb") as f:
                f.write((b"%05d " % i + line) * (size // len(line) + 1))
        with open(os.path.join(cls.folder, "zepconfig.xml"), "w", newline="\r\n") as f:
            f.write(CONFIG.format(data=zeptest.windows_path(cls.data)))

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def start(self, logdir):
        return subprocess.Popen([zeptest.WINE, os.path.join(self.folder, "zepcli.exe"), "-sysinfo",
                                 "-logdir=" + zeptest.windows_path(logdir)], cwd=self.folder,
                                env=zeptest.wine_env(), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def test_archive_opens_whole_after_a_kill_at_any_moment(self):
        full_dir = os.path.join(self.folder, "full")
        started = time.monotonic()
        run = self.start(full_dir)
        self.assertEqual(run.wait(timeout=900), 0)
        whole_run = time.monotonic() - started
        full = names_on_disk(archive_in(full_dir))
        self.assertIsNotNone(full)
        self.assertGreaterEqual(len(full), FILES)

        for fraction in (0.2, 0.35, 0.5, 0.65, 0.8, 0.95):
            with self.subTest(fraction=fraction):
                logdir = os.path.join(self.folder, "killed-%d" % int(fraction * 100))
                run = self.start(logdir)
                started = time.monotonic()
                seen = 0
                try:
                    while time.monotonic() - started < fraction * whole_run and run.poll() is None:
                        archive = archive_in(logdir)
                        names = names_on_disk(archive) if archive else None
                        if names is not None:
                            seen = max(seen, len(names))
                        time.sleep(0.05)
                finally:
                    run.kill()
                    run.wait(timeout=60)
                archive = archive_in(logdir)
                if archive is None:
                    self.assertEqual(seen, 0)
                    continue
                with zipfile.ZipFile(archive) as z:
                    self.assertIsNone(z.testzip())
                    names = z.namelist()
                result = subprocess.run(["unzip", "-tq", archive], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
                # Killed before its first entry was in: an empty zip, which unzip reports as such.
                self.assertEqual(result.returncode, 0 if names else 1, result.stdout.decode(errors="replace"))
                result = subprocess.run(["7z", "t", archive], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                                        timeout=300)
                self.assertEqual(result.returncode, 0, result.stdout.decode(errors="replace"))
                self.assertEqual(names, full[:len(names)])
                self.assertGreaterEqual(len(names), seen, "entries seen on disk before the kill are kept")


if __name__ == "__main__":
    unittest.main()
