"""Texts from outside in the result log of a zepcli.exe run under Wine (ANSI code page 1252, OEM
code page 437): the output of commands in their console's code page and in UTF-16, with a NUL and
a line longer than the log holds, and configuration elements and attributes named in another
script. Python's XML parser and xmllint read the log in its declared encoding; -check names the
element and attribute names that the log writes in another form."""
import os
import shutil
import subprocess
import sys
import unittest
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(__file__))
import zeptest  # noqa: E402

CONFIG = """<?xml version="1.0" encoding="utf-8"?>
<DiagConfig version="e2e-log-texts">
  <Section option="sysinfo">
    <IpConfig/>
    <RouteTable/>
    <\u0414\u0430\u043d\u043d\u044b\u0435 \u0438\u043c\u044f="1" gr\u00f6\u00dfe="2"/>
  </Section>
</DiagConfig>
"""
# What the stand-ins print: ipconfig in the OEM code page (437), route in UTF-16.
COMMAND_OUTPUT = {
    "ipconfig.txt": b"Vorgang ausgef\x81hrt.\r\n\xc9\xcd\xbb caf\x82\r\nnul\x00byte\r\n" + b"\x82" * 70000 + b"\r\n",
    "route.txt": "\ufeffWide ausgef\u00fchrt \u041f\u0440\u0438\u0432\u0435\u0442\r\n\r\nsecond\tline\r\n".encode("utf-16-le"),
}
LOG_LIMIT = 65536  # bytes of a line as the log writes it


def standin_prefix():
    """A copy of the build tree's prefix whose system folder holds the stand-ins: commands are
    started from there, before the program's folder."""
    prefix = zeptest.prefix_copy("wineprefix-log-texts")
    for program in COMMAND_OUTPUT:
        shutil.copy(os.path.join(zeptest.BIN, "runner_print.exe"),
                    os.path.join(prefix, "drive_c", "windows", "system32", program.replace(".txt", ".exe")))
    return prefix


class LogTextsUnderWine(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = zeptest.install_dir(config=CONFIG)
        for program, output in COMMAND_OUTPUT.items():
            with open(os.path.join(cls.folder, program), "wb") as f:
                f.write(output)
        cls.prefix = standin_prefix()
        # The stand-ins, not Wine's own programs of those names.
        overrides = zeptest.wine_env()["WINEDLLOVERRIDES"] + "".join(
            ";%s=n" % program.replace(".txt", ".exe") for program in COMMAND_OUTPUT)
        cls.env = {"WINEPREFIX": cls.prefix, "WINEDLLOVERRIDES": overrides}
        logdir = os.path.join(cls.folder, "run")
        try:
            code, stdout = zeptest.zepcli(cls.folder, ["-sysinfo", "-logdir=" + zeptest.windows_path(logdir)],
                                          env=dict(cls.env, ZEP_PRINT_FOLDER=zeptest.windows_path(cls.folder)))
        finally:
            subprocess.run(["/usr/lib/wine/wineserver", "-k"], env=zeptest.wine_env(cls.env), stderr=subprocess.DEVNULL)
        assert code == 0, stdout
        with open(os.path.join(logdir, "zeplog.xml"), "rb") as f:
            cls.log_bytes = f.read()
        cls.log = ET.fromstring(cls.log_bytes)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def lines_of(self, task):
        return [br.text for br in self.log.find("Section").find(task).findall("br")]

    def test_xmllint_reads_the_log(self):
        self.assertTrue(self.log_bytes.startswith(b'<?xml version="1.0" encoding="windows-1252" ?>'))
        checked = subprocess.run(["xmllint", "--noout", "-"], input=self.log_bytes, stderr=subprocess.PIPE)
        self.assertEqual(checked.returncode, 0, checked.stderr)

    def test_command_output_is_kept_as_the_characters_the_command_printed(self):
        lines = self.lines_of("IpConfig")
        self.assertEqual(lines[:3], ["Vorgang ausgef\u00fchrt.", "\u2554\u2550\u2557 caf\u00e9", "nul%00byte"])
        # Cut at the limit as written: one byte each in windows-1252.
        self.assertEqual(lines[3], "\u00e9" * LOG_LIMIT)
        self.assertIn(b"caf\xe9", self.log_bytes)
        self.assertIn(b"&#x2554;&#x2550;&#x2557;", self.log_bytes)
        self.assertEqual(self.lines_of("RouteTable"),
                         ["Wide ausgef\u00fchrt \u041f\u0440\u0438\u0432\u0435\u0442", "second%09line"])

    def test_names_outside_the_code_page_are_written_in_escaped_form(self):
        unrecognised = self.log.find("Section")[-1]
        self.assertEqual(unrecognised.tag, "_x0414__x0430__x043D__x043D__x044B__x0435_")
        self.assertEqual(unrecognised.get("_x0438__x043C__x044F_"), "1")
        self.assertEqual(unrecognised.get("gr\u00f6\u00dfe"), "2")
        self.assertIn(b' gr\xf6\xdfe="2"', self.log_bytes)

    def test_check_names_what_the_log_writes_otherwise(self):
        code, stdout = zeptest.zepcli(self.folder, ["-check"])
        self.assertEqual(code, 1, stdout)
        self.assertIn(b'is written as "_x0414__x0430__x043D__x043D__x044B__x0435_" in the logs, whose code page or '
                      b'XML does not allow it', stdout)
        self.assertIn(b'is written as "_x0438__x043C__x044F_" in the logs', stdout)
        self.assertNotIn(b"gr\xf6\xdfe", stdout)


if __name__ == "__main__":
    unittest.main()
