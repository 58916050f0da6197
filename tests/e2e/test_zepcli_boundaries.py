"""zepcli.exe under Wine at the edges of what a run may touch: names from the configuration that
point out of the log folder, a folder with links to itself, runs that follow each other in the
same second, and log folders that a run refuses (the plan refuses the same, with the same words)
or takes by their full path."""
import os
import shutil
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET
import zipfile

sys.path.insert(0, os.path.dirname(__file__))
import zeptest  # noqa: E402

HOSTILE = """<?xml version="1.0"?>
<DiagConfig version="e2e-hostile">
  <Section option="sysinfo" sectionlog="..\\victim2.txt">
    <CollectReg reg="HKEY_CURRENT_USER\\Software\\Wine" reglog="..\\victim.txt" regendlog="yes"/>
  </Section>
  <Section option="corvan">
    <Product name="P" productlog="..\\victim3.txt"><EnvVars/></Product>
  </Section>
</DiagConfig>
"""

LOOP = """<?xml version="1.0"?>
<DiagConfig version="e2e-loop">
  <Section option="sysinfo">
    <ListFiles path="{folder}\\*" recursive="true"/>
  </Section>
</DiagConfig>
"""

QUICK = """<?xml version="1.0"?>
<DiagConfig version="e2e-quick">
  <Section option="sysinfo"><EnvVars/></Section>
</DiagConfig>
"""



class BoundariesTest(unittest.TestCase):
    def setUp(self):
        self.folders = []
        self.out = self.scratch()

    def tearDown(self):
        for folder in self.folders:
            shutil.rmtree(folder, ignore_errors=True)

    def scratch(self):
        folder = tempfile.mkdtemp(prefix="zep-e2e-edge-")
        self.folders.append(folder)
        return folder

    def install(self, config):
        folder = zeptest.install_dir(config=config)
        self.folders.append(folder)
        return folder

    def zepcli(self, folder, *args, timeout=600):
        code, stdout = zeptest.zepcli(folder, args, timeout=timeout)
        return code, stdout.decode("ascii", "replace")

    def main_log(self, archive):
        with zipfile.ZipFile(archive) as z:
            self.assertIsNone(z.testzip())
            entries = zeptest.entries_by_name(z)
            return ET.fromstring(z.read(entries["zeplog.xml"])), entries

    def test_names_out_of_the_log_folder_leave_the_victims_alone(self):
        folder = self.install(HOSTILE)
        victims = {}
        for name in ("victim.txt", "victim2.txt", "victim3.txt"):
            victims[name] = "precious " + name
            with open(os.path.join(self.out, name), "w") as f:
                f.write(victims[name])
        logdir = os.path.join(self.out, "out_victim")

        code, text = self.zepcli(folder, "-check")
        self.assertEqual(code, 1, text)
        for line, attribute, name in ((3, "sectionlog", "victim2.txt"), (4, "reglog", "victim.txt"),
                                      (7, "productlog", "victim3.txt")):
            self.assertIn('Line %d: "%s" is no plain file name in the log folder: "..\\%s" '
                          "(it holds a path separator)" % (line, attribute, name), text)

        code, text = self.zepcli(folder, "-sysinfo", "-corvan", "-logdir=" + zeptest.windows_path(logdir))
        self.assertEqual(code, 0, text)
        for name, content in victims.items():
            with open(os.path.join(self.out, name)) as f:
                self.assertEqual(f.read(), content, name)
        self.assertEqual(sorted(os.listdir(self.out)), ["out_victim", "victim.txt", "victim2.txt", "victim3.txt"])

        archive = zeptest.ARCHIVE_LINE.search(text).group(1).split("\\")[-1]
        main, names = self.main_log(os.path.join(logdir, archive))
        for name in victims:
            self.assertNotIn(name, names)
        errors = [e.get(a) for e in main.iter() for a in ("Error", "LogError") if e.get(a)]
        for name in victims:
            self.assertIn('The file name "..\\%s" cannot be used: it holds a path separator.' % name, errors)

    def test_a_folder_with_two_links_to_itself_is_walked_once(self):
        loop = os.path.join(self.out, "loop3", "x")
        os.makedirs(loop)
        with open(os.path.join(loop, "f.txt"), "w") as f:
            f.write("f")
        os.symlink(".", os.path.join(loop, "s1"))
        os.symlink(".", os.path.join(loop, "s2"))
        os.symlink("..", os.path.join(loop, "up"))
        win_loop = zeptest.windows_path(loop)
        folder = self.install(LOOP.format(folder=win_loop))
        logdir = os.path.join(self.out, "run")

        # Deadlines, not waits: a walk that loops would run on until the timeout fails the test.
        code, text = self.zepcli(folder, "-plan", "-sysinfo", timeout=120)
        self.assertEqual(code, 0, text)
        self.assertIn(": 3 entries listed, 3 links back into the walked folders not followed", text)

        code, text = self.zepcli(folder, "-sysinfo", "-logdir=" + zeptest.windows_path(logdir), timeout=120)
        self.assertEqual(code, 0, text)
        main, _ = self.main_log(os.path.join(logdir, zeptest.ARCHIVE_LINE.search(text).group(1).split("\\")[-1]))
        listing = main.find("Section/ListFiles")
        listed = sorted(e.get("Name") or e.get("name") for e in listing if e.tag != "LinkNotFollowed")
        self.assertEqual(len([n for n in listed if n.endswith("f.txt")]), 1, listed)
        not_followed = sorted((e.get("name"), e.get("sameAs")) for e in listing if e.tag == "LinkNotFollowed")
        self.assertEqual(not_followed, [(win_loop + "\\s1\\", win_loop + "\\"), (win_loop + "\\s2\\", win_loop + "\\"),
                                        (win_loop + "\\up\\x\\", win_loop + "\\")])

    def test_quick_runs_into_one_folder_each_leave_their_own_archive(self):
        folder = self.install(QUICK)
        logdir = os.path.join(self.out, "quick")
        printed = []
        for _ in range(6):
            code, text = self.zepcli(folder, "-logdir=" + zeptest.windows_path(logdir))
            self.assertEqual(code, 0, text)
            printed.append(zeptest.ARCHIVE_LINE.search(text).group(1).split("\\")[-1])
        self.assertEqual(len(set(printed)), 6, printed)
        self.assertEqual(sorted(n for n in os.listdir(logdir) if n.endswith("_zeplog.zip")), sorted(printed))
        for name in printed:
            _, names = self.main_log(os.path.join(logdir, name))
            self.assertIn("zeplog.xml", names)

    def test_plan_and_run_refuse_the_same_log_folders_and_the_run_leaves_nothing(self):
        folder = self.install(QUICK)
        afile = os.path.join(self.out, "afile")
        with open(afile, "w") as f:
            f.write("a file")
        drive = next(d for d in "jklmnopq" if not os.path.lexists(os.path.join(zeptest.PREFIX, "dosdevices", d + ":")))
        out = zeptest.windows_path(self.out)
        cases = [
            (out + "\\new. ", 'cannot be used: the folder name "new. " ends in a dot or a blank, which the system drops'),
            (out + "\\new.\\run", 'cannot be used: the folder name "new." ends in a dot or a blank, which the system drops'),
            (drive.upper() + ":\\out", "cannot be used: the drive %s: cannot be reached (error " % drive.upper()),
            (zeptest.windows_path(afile) + "\\run", "cannot be used: %s is a file, not a folder" % zeptest.windows_path(afile)),
        ]
        for given, reason in cases:
            with self.subTest(given):
                before = sorted(os.listdir(self.out))
                for args in (["-plan"], []):
                    code, text = zeptest.zepcli(folder, args + ["-logdir=" + given])
                    text = text.decode("ascii", errors="replace")
                    self.assertEqual(code, 1, text)
                    line = "The log folder %s\\ %s" % (given, reason)
                    self.assertIn("\r\n" + line, text)
                    self.assertNotIn("Free space", text)
                    self.assertNotIn("persmissions", text)
                self.assertEqual(sorted(os.listdir(self.out)), before)

    def test_a_relative_log_folder_and_a_long_path_form_one_are_made_full(self):
        folder = self.install(QUICK)
        # "\\?\" names a local folder, whose missing levels are made.
        deep = os.path.join(self.out, "long", "form", "run")
        code, text = zeptest.zepcli(folder, ["-logdir=\\\\?\\" + zeptest.windows_path(deep)])
        self.assertEqual(code, 0, text)
        self.assertEqual(len([n for n in os.listdir(deep) if n.endswith("_zeplog.zip")]), 1)
        # A relative folder is the current folder's, named in full in the output and the archive.
        cwd = os.path.join(self.out, "cwd")
        os.makedirs(cwd)
        for given, made in (("rel\\out", os.path.join(cwd, "rel", "out")), ("..\\up", os.path.join(self.out, "up"))):
            with self.subTest(given):
                code, text = zeptest.run(os.path.join(folder, "zepcli.exe"), ["-logdir=" + given], cwd=cwd)
                text = text.decode("ascii", errors="replace")
                self.assertEqual(code, 0, text)
                archive = zeptest.ARCHIVE_LINE.search(text).group(1)
                self.assertEqual(archive.rsplit("\\", 1)[0], zeptest.windows_path(made))
                main, names = self.main_log(os.path.join(made, archive.split("\\")[-1]))
                expected = zeptest.windows_path(made)[3:].replace("\\", "/") + "/zeplog.xml"
                self.assertIn(expected, names.values())

    def test_plan_refuses_a_log_folder_that_is_a_file(self):
        folder = self.install(QUICK)
        afile = os.path.join(self.out, "afile")
        with open(afile, "w") as f:
            f.write("a file")
        code, text = self.zepcli(folder, "-plan", "-logdir=" + zeptest.windows_path(afile))
        self.assertEqual(code, 1, text)
        self.assertTrue(text.endswith("The log folder %s\\ cannot be used: %s is a file, not a folder\r\n"
                                      % (zeptest.windows_path(afile), zeptest.windows_path(afile))), text)
        self.assertNotIn("Free space", text)


if __name__ == "__main__":
    unittest.main()
