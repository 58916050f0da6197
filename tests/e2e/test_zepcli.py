"""zepcli.exe under Wine: option handling, messages, exit codes and the failures before a run.
Standard output is compared byte for byte (a Windows console program writes CR LF)."""
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import zeptest  # noqa: E402

BANNER = "\nZepscope version: " + zeptest.VERSION
BANNER_END = "\n\n"
HELP = ("-help          Print this help message\n"
        "-sysinfo       Collect system information\n"
        "-corvan        Collect logs from Corvan products\n"
        "-config=\"X\"    Use configuration file X (zepconfig.xml)\n"
        "-logdir=\"X\"    Put log file in X (default %TEMP%)\n")

CONFIG = """<?xml version="1.0"?>
<DiagConfig version="e2e-7">
  <Section option="sysinfo"><EnvVars/></Section>
  <Section option="malware"><EnvVars/></Section>
</DiagConfig>
"""


def console(text):
    return text.replace("\n", "\r\n").encode("ascii")


class ZepcliTest(unittest.TestCase):
    def setUp(self):
        self.folders = []

    def tearDown(self):
        for folder in self.folders:
            shutil.rmtree(folder, ignore_errors=True)

    def install(self, config):
        folder = zeptest.install_dir(config=config)
        self.folders.append(folder)
        return folder

    def scratch(self):
        folder = tempfile.mkdtemp(prefix="zep-e2e-out-")
        self.folders.append(folder)
        return folder

    def zepcli(self, folder, *args):
        return zeptest.zepcli(folder, args)

    def test_help_and_unrecognised_arguments_print_the_help_and_collect_nothing(self):
        folder = self.install(CONFIG)
        out = self.scratch()
        logdir = zeptest.windows_path(os.path.join(out, "never"))
        banner = BANNER + "\nZEP configuration file version: e2e-7" + BANNER_END
        # The help asked for ends with 0; shown for a typo, with 1, so that a script sees nothing ran.
        cases = [
            (["-help"], "", 0),
            (["/HELP", "-sysinfo", "-logdir=" + logdir], "", 0),
            (["-scan", "-logdir=" + logdir], "-scan is an unrecognised argument.\n\n", 1),
            (["-sysinfo", "-bogus", "-logdir=" + logdir], "-bogus is an unrecognised argument.\n\n", 1),
            (["-help", "-bogus"], "-bogus is an unrecognised argument.\n\n", 1),
            (["foo", "-sys", "-sysinfo", "-logdir=" + logdir],
             "foo is an unrecognised argument.\n\n-sys is an unrecognised argument.\n\n", 1),
        ]
        for args, before, exit_code in cases:
            with self.subTest(args=args):
                code, stdout = self.zepcli(folder, *args)
                self.assertEqual(stdout, console(before + banner + HELP))
                self.assertEqual(code, exit_code)
        self.assertFalse(os.path.exists(os.path.join(out, "never")))

    def test_no_default_sections_ends_with_the_engines_text_and_code_1(self):
        folder = self.install(zeptest.NO_DEFAULT_SECTIONS)
        code, stdout = self.zepcli(folder)
        # The configuration has neither "sysinfo" nor "corvan": an empty explanation, one line break.
        self.assertEqual(stdout, console(BANNER + BANNER_END + "\n"))
        self.assertEqual(code, 1)

        missing = zeptest.windows_path(os.path.join(folder, "nope.xml"))
        code, stdout = self.zepcli(folder, "-config=" + missing)
        self.assertEqual(stdout, console(BANNER + BANNER_END + missing + " - Failed to open file\n"))
        self.assertEqual(code, 1)

    def test_log_directory_that_cannot_be_created(self):
        folder = self.install(CONFIG)
        out = self.scratch()
        blocker = os.path.join(out, "file.txt")
        with open(blocker, "w") as f:
            f.write("not a folder")
        logdir = zeptest.windows_path(blocker) + "\\run"
        code, stdout = self.zepcli(folder, "-sysinfo", "-logdir=" + logdir)
        self.assertEqual(stdout, console(
            BANNER + "\nZEP configuration file version: e2e-7" + BANNER_END +
            "Information to be collected:\n- System information\n" +
            "The log folder %s\\ cannot be used: %s is a file, not a folder\n\n" % (logdir, zeptest.windows_path(blocker))))
        self.assertEqual(code, 1)

    def test_nested_log_directory_is_created_and_holds_the_archive(self):
        folder = self.install(CONFIG)
        out = self.scratch()
        logdir = os.path.join(out, "a", "b", "c")
        code, stdout = self.zepcli(folder, "/Malware", "-logdir=" + zeptest.windows_path(logdir))
        text = stdout.decode("ascii")
        head = console(BANNER + "\nZEP configuration file version: e2e-7" + BANNER_END +
                       "Information to be collected:\n- Malware information\n" +
                       "\n\nZEP has finished collecting the requested information.\n" +
                       "Archived logs are located at:\n  ").decode("ascii")
        self.assertTrue(text.startswith(head), text)
        self.assertEqual(code, 0)
        archive = text[len(head):]
        self.assertTrue(archive.endswith("_zeplog.zip\r\n"), archive)
        self.assertTrue(archive.startswith(zeptest.windows_path(logdir) + "\\"), archive)
        names = os.listdir(logdir)
        self.assertIn("zeplog.xml", names)
        self.assertEqual([n for n in names if n.endswith("_zeplog.zip")], [archive.rstrip().split("\\")[-1]])


if __name__ == "__main__":
    unittest.main()
