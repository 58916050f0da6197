"""A redacted zepcli.exe run of the shipped configuration under Wine on a seeded machine: users with profile folders (one
whose name the code page cannot hold), addresses, a MAC address, an e-mail address and a word of
the word list in collected files in the code page, in UTF-8 and in UTF-16 with and without its
byte-order mark, in file and folder names and in a registry dump, besides the computer's own
name. With -redact not one original is left in any entry's name or bytes, in any encoding, nor
in the archive's name; the archive opens in the strict readers, its result log is well-formed,
the file that is no text is left out and listed, and the key stays beside the archive. The
same run without -redact holds the originals, so that the search can fail."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET
import zipfile
import json
import html

sys.path.insert(0, os.path.dirname(__file__))
import zeptest  # noqa: E402

KEY = "HKEY_CURRENT_USER\\Software\\ZepE2ERedact%d" % os.getpid()
DATA = "zep-e2e-redact-%d" % os.getpid()
USERS = ["jsmith", "\u0418\u0432\u0430\u043d"]  # the second: "Ivan" in Cyrillic, beyond code page 1252
ADDRESSES = ["10.11.12.13", "10.11.12.14", "fe80::21a:2bff:fe3c:4d5e", "00-1A-2B-3C-4D-5E", "jsmith@corp-e2e.example.com"]
WORD = "Bluebird"

# The shipped configuration, its "sysinfo" section ending with the seeded files and key.
SEEDED_TASKS = """
    <CollectFiles path="C:\\{data}\\*" recursive="true"/>
    <CollectReg reg="{key}"/>
  """


def seeded_configuration():
    with open(os.path.join(zeptest.SOURCE, "cli", "zepconfig.xml"), encoding="windows-1252") as f:
        shipped = f.read()
    return shipped.replace("</Section>", SEEDED_TASKS.format(data=DATA, key=KEY) + "</Section>", 1)


def users_folder():
    return os.path.join(zeptest.PREFIX, "drive_c", "users")


# Names are replaced as whole words (the user "Al" leaves "Alias" alone), so a short computer
# name such as "VM" may still stand inside a longer word: only whole words count, a word ending
# at any character that is no letter or digit (a byte-order mark, punctuation beyond ASCII).
NOT_BY_A_LETTER = r"(?<![^\W_])"
NOT_BEFORE_A_LETTER = r"(?![^\W_])"


def texts(data):
    """The entry read in each encoding the archive holds, XML character references resolved."""
    read = [data.decode(encoding, "replace") for encoding in ("utf-8", "cp1252", "utf-16-le", "utf-16-be")]
    return read + [html.unescape(text) for text in read[:2]]


def holds(data, original):
    """Whether data holds original as a whole word, in any encoding, without regard to case."""
    pattern = re.compile(NOT_BY_A_LETTER + re.escape(original) + NOT_BEFORE_A_LETTER, re.IGNORECASE)
    return any(pattern.search(text) for text in texts(data))


class RedactionUnderWine(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = zeptest.install_dir()
        with open(os.path.join(cls.folder, "zepconfig.xml"), "w", encoding="windows-1252", newline="\r\n") as f:
            f.write(seeded_configuration())
        cls.out = tempfile.mkdtemp(prefix="zep-e2e-redact-")
        cls.host = subprocess.run([zeptest.WINE, "cmd", "/c", "echo %COMPUTERNAME%"], env=zeptest.wine_env(),
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout.decode().strip()
        for user in USERS:
            os.makedirs(os.path.join(users_folder(), user), exist_ok=True)
        data = os.path.join(zeptest.PREFIX, "drive_c", DATA)
        cls.data = data
        line = "{u0} on {h} at {a0}, {a1}, {a2}, mac {a3}, mail {a4}; project {w}; {u1}\r\n".format(
            u0=USERS[0], u1=USERS[1], h=cls.host, a0=ADDRESSES[0], a1=ADDRESSES[1], a2=ADDRESSES[2], a3=ADDRESSES[3],
            a4=ADDRESSES[4], w=WORD)
        files = {
            "codepage.log": line.replace(USERS[1], "").encode("cp1252"),
            "utf8.log": b"\xef\xbb\xbf" + line.encode("utf-8"),
            "utf16.log": b"\xff\xfe" + line.encode("utf-16-le"),
            "utf16-nomark.log": line.encode("utf-16-le"),
            os.path.join(USERS[0] + "-data", cls.host + "-notes.txt"): b"nothing here\r\n",
            os.path.join(USERS[1], "notes.txt"): b"nothing here either\r\n",
            "crash.dmp": b"MDMP\0\0" + line.encode("utf-8"),
        }
        for name, content in files.items():
            path = os.path.join(data, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(content)
        zeptest.run("reg", ["add", KEY, "/v", "Owner", "/d", USERS[0] + " " + ADDRESSES[0], "/f"])
        zeptest.run("reg", ["add", KEY, "/v", "Contact", "/d", USERS[1] + " " + ADDRESSES[4], "/f"])
        cls.words = os.path.join(cls.out, "words.txt")
        with open(cls.words, "w") as f:
            f.write("\n" + WORD + "\n\n")
        cls.redacted = cls.run_once("redacted", ["-redact", "-redact-words=" + zeptest.windows_path(cls.words)])
        cls.plain = cls.run_once("plain", [])

    @classmethod
    def run_once(cls, name, options):
        logdir = os.path.join(cls.out, name)
        code, stdout = zeptest.zepcli(cls.folder, ["-logdir=" + zeptest.windows_path(logdir), *options])
        return code, stdout.decode("utf-8", "replace"), logdir

    @classmethod
    def tearDownClass(cls):
        zeptest.run("reg", ["delete", KEY, "/f"])
        shutil.rmtree(cls.data, ignore_errors=True)
        for user in USERS:
            shutil.rmtree(os.path.join(users_folder(), user), ignore_errors=True)
        shutil.rmtree(cls.folder, ignore_errors=True)
        shutil.rmtree(cls.out, ignore_errors=True)

    def originals(self):
        self.assertTrue(self.host)
        return USERS + ADDRESSES + [WORD, self.host]

    def test_no_original_is_left_in_the_redacted_archive(self):
        code, stdout, logdir = self.redacted
        self.assertEqual(code, 0, stdout)
        archive = zeptest.archive_in(logdir)
        self.assertTrue(os.path.basename(archive).startswith("host-1_"), archive)
        key = os.path.join(logdir, "zepredact-key.txt")
        self.assertIn("The key (keep it; it is not in the archive):\r\n  " + zeptest.windows_path(key) + "\r\n", stdout)
        self.assertEqual(subprocess.run(["unzip", "-tq", archive], stdout=subprocess.DEVNULL).returncode, 0)
        with zipfile.ZipFile(archive) as z:
            self.assertIsNone(z.testzip())
            for original in self.originals():
                self.assertFalse(holds(z.comment, original))
                for info in z.infolist():
                    self.assertFalse(holds(info.filename.encode("utf-8"), original), (info.filename, original))
                    self.assertFalse(holds(z.read(info), original), (info.filename, original))
            names = zeptest.entries_by_name(z)
            self.assertNotIn("zepredact-key.txt", names)
            self.assertNotIn("crash.dmp", names)
            ET.fromstring(z.read(names["zeplog.xml"]))  # read in the encoding it declares
            manifest = json.loads(z.read(names["zepmanifest.json"]))
            left = [e for e in manifest["archive"]["notRedactable"] if e["name"].endswith("/crash.dmp")]
            self.assertEqual(len(left), 1, manifest["archive"]["notRedactable"])
            self.assertEqual(left[0]["status"], "left out: not redactable")
            names_in_archive = z.namelist()
            user_log = z.read(names["utf8.log"]).decode("utf-8-sig")
        with open(key, encoding="utf-8-sig") as f:
            text = f.read()
        for original in self.originals():
            self.assertRegex(text, r"(?mi)^\S+\t" + re.escape(original) + r"\r?$")
        # One stand-in for one original everywhere: in entry names and in each file's text.
        stand_in = re.search(r"(?m)^(\S+)\t" + USERS[0] + r"\r?$", text).group(1)
        self.assertRegex(stand_in, r"^user-\d+$")
        notes = [n for n in names_in_archive if n.endswith("host-1-notes.txt")]
        self.assertEqual(len(notes), 1, names_in_archive)
        self.assertIn("/" + stand_in + "-data/", notes[0])
        self.assertTrue(user_log.startswith(stand_in + " on host-1 at 192.0.2.13, 192.0.2.14, "), user_log)

    def test_the_same_run_without_redaction_holds_every_original(self):
        code, stdout, logdir = self.plain
        self.assertEqual(code, 0, stdout)
        with zipfile.ZipFile(zeptest.archive_in(logdir)) as z:
            everything = b"".join(i.filename.encode("utf-8") + z.read(i) for i in z.infolist())
        for original in self.originals():
            self.assertTrue(holds(everything, original), original)
        self.assertFalse(os.path.exists(os.path.join(logdir, "zepredact-key.txt")))


if __name__ == "__main__":
    unittest.main()
