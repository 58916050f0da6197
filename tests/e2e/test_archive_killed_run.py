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


def archive_so_far(folder):
    """The archive a run (perhaps killed) has left in folder; None before there is one."""
    found = glob.glob(os.path.join(folder, "*.zip"))
    return found[0] if found else None


def run_neutral(names, logdir):
    """The names with the run's own log directory left out, so that two runs compare."""
    prefix = os.path.abspath(logdir).lstrip("/") + "/"
    return [name.replace(prefix, "<logdir>/") for name in names]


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
        # The archiving's span in a whole run: from the archive's first appearance to the end.
        run = self.start(full_dir)
        first_seen = None
        while run.poll() is None:
            if first_seen is None and archive_so_far(full_dir):
                first_seen = time.monotonic()
            time.sleep(0.01)
        self.assertEqual(run.wait(timeout=900), 0)
        span = time.monotonic() - first_seen if first_seen is not None else 0.0
        full = names_on_disk(archive_so_far(full_dir))
        self.assertIsNotNone(full)
        full = run_neutral(full, full_dir)
        self.assertGreaterEqual(len(full), FILES)

        # Each run is killed at a share of that span after its own archive appeared, so that
        # the moment falls inside the archiving whatever the program's start took this time.
        kept = []
        for fraction in (0.1, 0.25, 0.4, 0.55, 0.7, 0.85):
            with self.subTest(fraction=fraction):
                logdir = os.path.join(self.folder, "killed-%d" % int(fraction * 100))
                run = self.start(logdir)
                appeared = None
                seen = 0
                try:
                    while run.poll() is None:
                        archive = archive_so_far(logdir)
                        if archive and appeared is None:
                            appeared = time.monotonic()
                        if appeared is not None and time.monotonic() - appeared >= fraction * span:
                            break
                        names = names_on_disk(archive) if archive else None
                        if names is not None:
                            seen = max(seen, len(names))
                        time.sleep(0.01)
                finally:
                    run.kill()
                    run.wait(timeout=60)
                archive = archive_so_far(logdir)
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
                self.assertEqual(run_neutral(names, logdir), full[:len(names)])
                self.assertGreaterEqual(len(names), seen, "entries seen on disk before the kill are kept")
                kept.append(len(names))
        self.assertTrue(any(count < len(full) for count in kept), "some kills land inside the archiving: %s" % kept)


if __name__ == "__main__":
    unittest.main()
