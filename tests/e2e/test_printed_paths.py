"""The archive's path as zepcli.exe prints it, under Wine (ANSI code page 1252, OEM code page 437),
to a script that reads its output: through a pipe, and from a console with the output redirected
to a file (where the console's own code page is the OEM one). A log folder whose name the ANSI
code page holds is printed in exactly its bytes; one whose name it cannot hold, by the short
name of that folder; either way the printed path opens."""
import os
import re
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import zeptest  # noqa: E402
from test_zepcli_console import Console  # noqa: E402

CONFIG = """<?xml version="1.0"?>
<DiagConfig version="printed-paths">
  <Section option="sysinfo"><OS/></Section>
</DiagConfig>
"""
# Log folders: whether windows-1252 holds the name.
FOLDERS = {"caf\u00e9": True, "\u0153uvre": True, "\u042f\u0440\u043e\u0441\u043b\u0430\u0432": False}
ARCHIVE_LINE = re.compile(rb"Archived logs are located at:\r\n  (.*_zeplog\.zip)\r\n")


def opens_under_wine(windows_path):
    """Whether a Windows program finds the file at that path (short names included); the path
    holds no blank."""
    code, stdout = zeptest.run("cmd", ["/c", "if", "exist", windows_path, "echo", "found"])
    return code == 0 and stdout.strip() == b"found"


class PrintedPathsUnderWine(unittest.TestCase):
    def setUp(self):
        self.folder = zeptest.install_dir(config=CONFIG)
        self.addCleanup(shutil.rmtree, self.folder, True)

    def printed_archive(self, output):
        match = ARCHIVE_LINE.search(output)
        self.assertIsNotNone(match, output)
        return match.group(1)

    def check_printed(self, logdir, fits, printed):
        """printed: the bytes of the path; the archive is the one file in logdir."""
        archive = os.path.basename(zeptest.archive_in(logdir))
        exact = zeptest.windows_path(logdir) + "\\" + archive
        self.assertNotIn(b"?", printed)
        if fits:
            self.assertEqual(printed, exact.encode("cp1252"))
        else:
            # The folder by its short name, the rest as it is.
            self.assertTrue(printed.endswith(b"\\" + archive.encode("ascii")), printed)
            self.assertNotEqual(printed.decode("cp1252"), exact)
        self.assertTrue(opens_under_wine(printed.decode("cp1252")), printed)

    def test_through_a_pipe(self):
        for name, fits in FOLDERS.items():
            with self.subTest(name):
                logdir = os.path.join(self.folder, name)
                os.makedirs(logdir)
                code, stdout = zeptest.zepcli(self.folder, ["-logdir=" + zeptest.windows_path(logdir)])
                self.assertEqual(code, 0, stdout)
                self.check_printed(logdir, fits, self.printed_archive(stdout))

    def test_redirected_to_a_file_from_a_console(self):
        for name, fits in FOLDERS.items():
            with self.subTest(name):
                logdir = os.path.join(self.folder, name)
                os.makedirs(logdir)
                output = os.path.join(self.folder, "output.txt")
                # The paths hold no blank: the words reach the command processor as they are.
                console = Console("cmd", ["/c", "zepcli.exe", "-logdir=" + zeptest.windows_path(logdir), ">",
                                          zeptest.windows_path(output)], self.folder, {})
                self.addCleanup(console.close)
                self.assertEqual(console.wait(timeout=300), 0, console.output)
                with open(output, "rb") as f:
                    self.check_printed(logdir, fits, self.printed_archive(f.read()))


if __name__ == "__main__":
    unittest.main()
