"""Logs in the ANSI code pages of Western, Cyrillic, Japanese, Simplified and Traditional Chinese and
Korean systems: a zepcli.exe run under Wine in each locale (Wine takes its code page from it) writes
every character its code page defines (as the system itself converts the code page's bytes) into
the result log, as environment variables, and into a registry dump, as values. xmllint, whose
libxml2 converts through iconv, reads both back in the encoding they declare and gets exactly
those characters; every character but the C1 controls and the Private Use Area is written in the
code page's own bytes, not as a character reference, so that the declared name is what reads them."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET
import zipfile

sys.path.insert(0, os.path.dirname(__file__))
import zeptest  # noqa: E402

# (code page, locale, the name the logs declare)
CODE_PAGES = [
    (1252, "C.UTF-8", "windows-1252"),
    (1251, "ru_RU.UTF-8", "windows-1251"),
    (932, "ja_JP.UTF-8", "windows-31j"),
    (936, "zh_CN.UTF-8", "GBK"),
    (949, "ko_KR.UTF-8", "CP949"),
    (950, "zh_TW.UTF-8", "big5"),
]
CHUNK = 400  # characters per environment variable and registry value
KEY = "HKEY_CURRENT_USER\\Software\\ZepE2ECodePage%d" % os.getpid()
CONFIG = """<?xml version="1.0" encoding="utf-8"?>
<DiagConfig version="e2e-code-pages">
  <Section option="sysinfo">
    <EnvVars/>
    <CollectReg reg="{key}" reglog="ZEP-REG-code-page.xml" regendlog="yes"/>
  </Section>
</DiagConfig>
"""


def written_as_reference(character):
    """The characters the logs write as references in every code page: their bytes are read
    otherwise, or refused, by other systems' tables."""
    c = ord(character)
    return 0x80 <= c < 0xA0 or 0xE000 <= c < 0xF900


def code_page_prefix():
    """A copy of the build tree's prefix for the runs under other locales, one after the other."""
    prefix = zeptest.prefix_copy("wineprefix-code-pages")
    return prefix


def reg_text(text):
    return text.replace("\\", "\\\\").replace('"', '\\"')


def xmllint_utf8(document):
    """The document as libxml2 reads it in its declared encoding, written out again in UTF-8."""
    result = subprocess.run(["xmllint", "--encode", "UTF-8", "-"], input=document, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)
    assert result.returncode == 0, result.stderr.decode(errors="replace")[:2000]
    return ET.fromstring(result.stdout)


class CodePageLogsUnderWine(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        locales = subprocess.run(["locale", "-a"], stdout=subprocess.PIPE, check=True).stdout.decode().split()
        for _, locale, _ in CODE_PAGES:
            assert locale.replace("UTF-8", "utf8") in locales, "%s is not generated: run tools/setup.sh" % locale
        cls.prefix = code_page_prefix()

    def setUp(self):
        self.folder = zeptest.install_dir(config=CONFIG.format(key=KEY))
        self.addCleanup(shutil.rmtree, self.folder, True)

    def wine(self, locale, program, args, extra=None):
        env = {"WINEPREFIX": self.prefix, "LC_ALL": locale}
        env.update(extra or {})
        return zeptest.run(program, args, cwd=self.folder, env=env)

    def stop_wine(self):
        for flag in ("-k", "-w"):
            subprocess.run(["/usr/lib/wine/wineserver", flag], env=zeptest.wine_env({"WINEPREFIX": self.prefix}),
                           stderr=subprocess.DEVNULL)

    def characters_of(self, code_page, locale):
        listing = os.path.join(self.folder, "characters.txt")
        code, stdout = self.wine(locale, os.path.join(zeptest.BIN, "code_page_characters.exe"),
                                 [zeptest.windows_path(listing)])
        self.assertEqual((code, stdout.strip()), (0, str(code_page).encode()), "the locale gives another code page")
        with open(listing, encoding="utf-8") as f:
            return f.read()

    def run_with(self, code_page, locale, chunks):
        reg_file = os.path.join(self.folder, "values.reg")
        lines = ["Windows Registry Editor Version 5.00", "", "[%s]" % KEY]
        lines += ['"c%03d"="%s"' % (i, reg_text(chunk)) for i, chunk in enumerate(chunks)]
        with open(reg_file, "wb") as f:
            f.write(("\r\n".join(lines) + "\r\n").encode("utf-16"))
        self.assertEqual(self.wine(locale, "reg", ["import", zeptest.windows_path(reg_file)])[0], 0)
        self.addCleanup(self.wine, locale, "reg", ["delete", KEY, "/f"])
        logdir = os.path.join(self.folder, "run-%d" % code_page)
        variables = {"ZEPCP_%03d" % i: chunk for i, chunk in enumerate(chunks)}
        code, stdout = self.wine(locale, os.path.join(self.folder, "zepcli.exe"),
                                 ["-logdir=" + zeptest.windows_path(logdir)], variables)
        self.assertEqual(code, 0, stdout)
        with open(os.path.join(logdir, "zeplog.xml"), "rb") as f:
            log = f.read()
        with zipfile.ZipFile(zeptest.archive_in(logdir)) as z:
            dump = z.read([n for n in z.namelist() if n.endswith("ZEP-REG-code-page.xml")][0])
        return log, dump

    def assert_written_in_the_code_page(self, document, declared, characters):
        self.assertTrue(document.startswith(b'<?xml version="1.0" encoding="%s" ?>' % declared.encode()),
                        document[:80])
        # The other texts of the run (its paths and environment) may have references of their own.
        codes = {ord(c) for c in characters}
        references = {int(h, 16) for h in re.findall(rb"&#x([0-9A-F]+);", document)} & codes
        self.assertEqual(references, {ord(c) for c in characters if written_as_reference(c)})

    def test_every_character_of_the_code_page_reads_back_exactly(self):
        for code_page, locale, declared in CODE_PAGES:
            with self.subTest(code_page=code_page):
                try:
                    characters = self.characters_of(code_page, locale)
                    self.assertGreater(len(characters), 150)
                    chunks = [characters[i:i + CHUNK] for i in range(0, len(characters), CHUNK)]
                    log, dump = self.run_with(code_page, locale, chunks)
                finally:
                    self.stop_wine()

                self.assert_written_in_the_code_page(log, declared, characters)
                variables = {}
                for var in xmllint_utf8(log).iter("Var"):
                    name, _, value = var.text.partition("=")
                    variables[name] = value
                self.assertEqual("".join(variables["ZEPCP_%03d" % i] for i in range(len(chunks))), characters)

                self.assert_written_in_the_code_page(dump, declared, characters)
                values = {v.get("Name"): v.get("Data") for v in xmllint_utf8(dump).iter("Value")}
                self.assertEqual("".join(values["c%03d" % i] for i in range(len(chunks))), characters)


if __name__ == "__main__":
    unittest.main()
