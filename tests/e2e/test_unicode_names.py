"""Names in any script through zepcli.exe under Wine: folders and files named in Cyrillic,
Japanese and Greek, with a character outside the Basic Multilingual Plane, with combining marks
and with Windows-1252 letters are listed with their digests and archived (checked with Python's
zipfile and 7-Zip), a registry key and values so named are dumped, and the logs, which keep
the declaration of the ANSI code page, give the exact names to Python's XML parser. The same run
once with code page 1252 and once with 1251 (a prefix run under a Russian locale, from which Wine
takes its code page). Configurations saved as UTF-8, UTF-8 with a byte-order mark, UTF-16 and
Windows-1252 find the same folder; one that declares an encoding the program cannot read is
reported by -check."""
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET
import zipfile

sys.path.insert(0, os.path.dirname(__file__))
import zeptest  # noqa: E402

FILES = {
    "\u041f\u0440\u0438\u0432\u0435\u0442/\u0444\u0430\u0439\u043b.txt": b"cyrillic\r\n",
    "\u65e5\u672c\u8a9e\u30d5\u30a9\u30eb\u30c0/\u30d5\u30a1\u30a4\u30eb.txt": b"japanese\r\n",
    "\u0395\u03bb\u03bb\u03b7\u03bd\u03b9\u03ba\u03ac/\u03b1\u03c1\u03c7\u03b5\u03af\u03bf.txt": b"greek\r\n",
    "emoji_\U0001f600/\U0001f600smile.txt": b"outside the BMP\r\n",
    "caf\u00e9_\u00fcber/\u0444\u0430\u0439\u043b_ca.txt": b"mixed\r\n",
    "caf\u00e9_\u00fcber/\U0001f600smile.txt": b"mixed emoji\r\n",
    "caf\u00e9_\u00fcber/na\u00efve.txt": b"windows-1252 letters\r\n",
    "combining/cafe\u0301_\u1e9b\u0323.txt": b"combining marks\r\n",
    "plain/nested/deeper/file.txt": b"ascii names, folders in folders\r\n",
}
FITTING = "caf\u00e9_\u00fcber"  # a folder whose name windows-1252 holds

KEY = "HKEY_CURRENT_USER\\Software\\ZepE2EUnicode%d" % os.getpid()
SUBKEY = "\u041a\u043b\u044e\u0447_\u65e5\u672c"
VALUES = {
    "\u0418\u043c\u044f_\u540d\u524d": "\u0414\u0430\u043d\u043d\u044b\u0435_\u30c7\u30fc\u30bf",
    "\u0418\u043c\u044f_\u540d\u5909": "\u0414\u0430\u043d\u043d\u044b\u0435_\u30c7\u30fc\u30bf_2",
    "\U0001f600 caf\u00e9": "e\u0301 \u03a9",
}

CONFIG = """<?xml version="1.0" encoding="utf-8"?>
<DiagConfig version="e2e-unicode">
  <Section option="sysinfo">
    <ListFiles path="{data}" recursive="true" checksums="true"/>
    <CollectFiles path="{data}" recursive="true"/>
    <CollectReg reg="{key}\\{subkey}" reglog="ZEP-REG-unicode.xml" regendlog="yes"/>
  </Section>
</DiagConfig>
"""

# The same small configuration in four encodings: it lists the folder with Windows-1252 letters.
SMALL = """<?xml version="1.0"{declaration}?>
<DiagConfig version="e2e-encoding">
  <Section option="sysinfo">
    <ListFiles path="{folder}\\*"/>
  </Section>
</DiagConfig>
"""


def registry_file():
    """A .reg file (UTF-16 with a byte-order mark, as regedit writes it) with the key and values."""
    lines = ["Windows Registry Editor Version 5.00", "", "[%s\\%s]" % (KEY, SUBKEY)]
    lines += ['"%s"="%s"' % (name, data) for name, data in VALUES.items()]
    return ("\r\n".join(lines) + "\r\n").encode("utf-16")


def listed(log, tail_parts=1):
    """Every element of the log that names a file, by the name's last components (with "/")."""
    found = {}
    for element in log.iter():
        value = element.get("Name")
        if value:
            found.setdefault("/".join(value.rstrip("\\").split("\\")[-tail_parts:]), []).append(element)
    return found


def in_code_page(text, codec):
    """text as a log in that code page writes it: a character the code page cannot hold as an XML
    character reference."""
    out = b""
    for character in text:
        try:
            out += character.encode(codec)
        except UnicodeEncodeError:
            out += b"&#x%X;" % ord(character)
    return out


def name_parts():
    """Every folder and file name of the fixture."""
    return sorted({part for relative in FILES for part in relative.split("/")})


class NamesUnderWine:
    """The run and its checks; a subclass names the code page and the Wine environment."""
    CODEC = None         # Python's codec of the prefix's ANSI code page
    DECLARATION = None   # the encoding the logs declare
    WINE_ENV = {}

    @classmethod
    def wine(cls, program, args, cwd=None):
        return zeptest.run(program, args, cwd=cwd, env=cls.WINE_ENV)

    @classmethod
    def setUpClass(cls):
        cls.folder = zeptest.install_dir()
        cls.data = os.path.join(cls.folder, "data")
        for relative, content in FILES.items():
            path = os.path.join(cls.data, relative)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(content)
        reg_file = os.path.join(cls.folder, "fixture.reg")
        with open(reg_file, "wb") as f:
            f.write(registry_file())
        code, _ = cls.wine("reg", ["import", zeptest.windows_path(reg_file)])
        assert code == 0, "reg import failed"
        with open(os.path.join(cls.folder, "zepconfig.xml"), "w", encoding="utf-8", newline="\r\n") as f:
            f.write(CONFIG.format(data=zeptest.windows_path(cls.data), key=KEY, subkey=SUBKEY))
        cls.logdir = os.path.join(cls.folder, "run")
        code, stdout = zeptest.zepcli(cls.folder, ["-logdir=" + zeptest.windows_path(cls.logdir)], env=cls.WINE_ENV)
        assert code == 0, stdout
        with open(os.path.join(cls.logdir, "zeplog.xml"), "rb") as f:
            cls.log_bytes = f.read()
        cls.log = ET.fromstring(cls.log_bytes)
        cls.archive = zeptest.archive_in(cls.logdir)

    @classmethod
    def tearDownClass(cls):
        cls.wine("reg", ["delete", KEY, "/f"])
        shutil.rmtree(cls.folder, ignore_errors=True)

    def test_the_log_declares_its_code_page_and_writes_other_characters_as_references(self):
        self.assertTrue(self.log_bytes.startswith(b'<?xml version="1.0" encoding="%s" ?>' % self.DECLARATION))
        # Letters the code page holds are its bytes, never references; the others are references.
        for name in name_parts():
            with self.subTest(name):
                self.assertIn(in_code_page(name, self.CODEC), self.log_bytes)
                for character in name:
                    if in_code_page(character, self.CODEC)[:1] != b"&":
                        self.assertNotIn(b"&#x%X;" % ord(character), self.log_bytes)
        self.assertNotIn(b"?", self.log_bytes.replace(b"<?", b"").replace(b"?>", b"").replace(b"\\?\\", b""))

    def test_every_file_is_listed_with_its_digest(self):
        for relative, content in FILES.items():
            listings = [e for e in listed(self.log, relative.count("/") + 1).get(relative, []) if e.get("SHA1")]
            self.assertTrue(listings, "%s not listed with a digest:\n%s" % (relative, self.log_bytes.decode(self.CODEC, "replace")))
            self.assertEqual(listings[0].get("SHA1"), hashlib.sha1(content).hexdigest().upper(), relative)

    def test_every_folder_of_the_recursive_listing_is_described_without_error(self):
        # Below the top, a listing names each folder with a trailing backslash.
        folders = [e for e in self.log.find("Section").find("ListFiles") if e.tag == "Dir"]
        top = "\\\\?\\" + zeptest.windows_path(self.data)
        self.assertTrue(all(e.get("Name").startswith(top) for e in folders))
        self.assertEqual({e.get("Name")[len(top):].strip("\\").replace("\\", "/") for e in folders},
                         {os.path.dirname(r) for r in FILES} | {"", "plain", "plain/nested"})
        for folder in folders:
            self.assertIsNone(folder.get("Error"), folder.attrib)
            self.assertEqual(int(folder.get("Attributes"), 16) & 0x10, 0x10, folder.attrib)
            self.assertIsNotNone(folder.get("LastWriteTime"), folder.attrib)

    def test_every_file_is_archived_under_its_exact_name(self):
        expected = {zeptest.windows_path(os.path.join(self.data, r))[3:].replace("\\", "/"): c for r, c in FILES.items()}
        with zipfile.ZipFile(self.archive) as z:
            self.assertIsNone(z.testzip())
            names = set(z.namelist())
            for name, content in expected.items():
                self.assertIn(name, names)
                self.assertEqual(z.read(name), content)
                self.assertEqual(bool(z.getinfo(name).flag_bits & 0x800), not name.isascii(), name)
        listing = subprocess.run(["7z", "l", "-slt", "-ba", self.archive], stdout=subprocess.PIPE,
                                 env=dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8"))
        self.assertEqual(listing.returncode, 0)
        paths = {line[7:] for line in listing.stdout.decode("utf-8").splitlines() if line.startswith("Path = ")}
        for name in expected:
            self.assertIn(name, paths)
        tested = subprocess.run(["7z", "t", self.archive], stdout=subprocess.PIPE)
        self.assertEqual(tested.returncode, 0, tested.stdout)

    def test_registry_key_value_names_and_data_are_dumped_exactly(self):
        with zipfile.ZipFile(self.archive) as z:
            dumps = [n for n in z.namelist() if n.endswith("ZEP-REG-unicode.xml")]
            self.assertEqual(len(dumps), 1)
            dump = z.read(dumps[0])
        self.assertTrue(dump.startswith(b'<?xml version="1.0" encoding="%s" ?>' % self.DECLARATION))
        self.assertIn(in_code_page(SUBKEY, self.CODEC), dump)
        root = ET.fromstring(dump)
        keys = [k.get("Name") for k in root.iter("Key")]
        self.assertIn(KEY + "\\" + SUBKEY, keys)
        values = {v.get("Name"): v.get("Data") for v in root.iter("Value")}
        self.assertEqual(values, VALUES)
        result = [e for e in self.log.iter("CollectReg")][0]
        self.assertIsNone(result.get("Error"), result.attrib)


class NamesWithCodePage1252UnderWine(NamesUnderWine, unittest.TestCase):
    CODEC = "cp1252"
    DECLARATION = b"windows-1252"


RUSSIAN_LOCALE = "ru_RU.UTF-8"


def russian_prefix():
    """A copy of the build tree's prefix for runs under a Russian locale. Wine takes the ANSI code
    page from the Unix locale when a program starts, so a copy serves as well as a new prefix."""
    locales = subprocess.run(["locale", "-a"], stdout=subprocess.PIPE, check=True).stdout.decode().split()
    assert RUSSIAN_LOCALE.replace("UTF-8", "utf8") in locales, "%s is not generated: run tools/setup.sh" % RUSSIAN_LOCALE
    prefix = zeptest.prefix_copy("wineprefix-1251")
    return prefix


class NamesWithCodePage1251UnderWine(NamesUnderWine, unittest.TestCase):
    CODEC = "cp1251"
    DECLARATION = b"windows-1251"

    @classmethod
    def setUpClass(cls):
        cls.WINE_ENV = {"WINEPREFIX": russian_prefix(), "LC_ALL": RUSSIAN_LOCALE}
        super().setUpClass()

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        subprocess.run(["/usr/lib/wine/wineserver", "-k"], env=zeptest.wine_env(cls.WINE_ENV), stderr=subprocess.DEVNULL)


class ConfigurationEncodingsUnderWine(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = zeptest.install_dir()
        cls.data = os.path.join(cls.folder, FITTING)
        os.makedirs(cls.data)
        for name in ("na\u00efve.txt", "\u0444\u0430\u0439\u043b.txt"):
            with open(os.path.join(cls.data, name), "wb") as f:
                f.write(b"x")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def run_with(self, content):
        with open(os.path.join(self.folder, "zepconfig.xml"), "wb") as f:
            f.write(content)
        logdir = tempfile.mkdtemp(prefix="zep-e2e-enc-", dir=self.folder)
        code, stdout = zeptest.zepcli(self.folder, ["-logdir=" + zeptest.windows_path(logdir)])
        return code, stdout, logdir

    def test_a_path_is_found_whatever_encoding_the_configuration_is_saved_in(self):
        folder = zeptest.windows_path(self.data)
        text = SMALL.format(folder=folder, declaration="{}").replace("\n", "\r\n")
        variants = {
            "UTF-8": text.format("").encode("utf-8"),
            "UTF-8 with a byte-order mark": b"\xef\xbb\xbf" + text.format(' encoding="UTF-8"').encode("utf-8"),
            "UTF-16": text.format(' encoding="UTF-16"').encode("utf-16"),
            "Windows-1252": text.format(' encoding="windows-1252"').encode("cp1252"),
        }
        for what, content in variants.items():
            with self.subTest(what):
                code, stdout, logdir = self.run_with(content)
                self.assertEqual(code, 0, stdout)
                with open(os.path.join(logdir, "zeplog.xml"), "rb") as f:
                    raw = f.read()
                # A name that windows-1252 holds is written in its bytes, as it always was.
                self.assertIn(("\\" + FITTING + "\\na\u00efve.txt").encode("cp1252"), raw)
                log = ET.fromstring(raw)
                found = listed(log)
                self.assertIn("na\u00efve.txt", found)
                self.assertIn("\u0444\u0430\u0439\u043b.txt", found)

    def test_an_encoding_the_program_cannot_read_is_reported(self):
        content = SMALL.format(folder="C:\\", declaration=' encoding="x-unknown-script"').encode("ascii")
        with open(os.path.join(self.folder, "zepconfig.xml"), "wb") as f:
            f.write(content)
        code, stdout = zeptest.zepcli(self.folder, ["-check"])
        self.assertEqual(code, 1)
        self.assertIn(b'declares the encoding "x-unknown-script", which this program cannot read.', stdout)


if __name__ == "__main__":
    unittest.main()
