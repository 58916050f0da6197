"""zepcli.exe under Wine, run as an administrator's run into folders that someone else prepared:
Unix symbolic and hard links in place of each file the run writes, programs of system commands'
names beside the program and in the current folder, and libraries of system libraries' names
beside the program (which Wine is told to load first, as Windows would). What the links lead to
stays as it was and no file comes to be where a link led; the planted programs never run; the
planted libraries are never loaded."""
import calendar
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ET
import zipfile

sys.path.insert(0, os.path.dirname(__file__))
import zeptest  # noqa: E402

KEY = r"HKCU\Software\ZepPlanted"
# A section log, a command's output, a file a command writes itself (gpresult, which Wine lacks:
# the recording stand-in beside the program writes it), a registry dump, a cut copy and an
# event-log backup.
LINKS_CONFIG = """<?xml version="1.0"?>
<DiagConfig version="e2e-planted">
  <Section option="sysinfo" sectionlog="section.xml">
    <net-user/>
    <GroupPolicyHTML/>
    <CollectReg reg="HKEY_CURRENT_USER\\Software\\ZepPlanted"/>
    <CollectFiles path="{big}" maxsize="1"/>
    <EventLog source="Application"/>
  </Section>
</DiagConfig>
"""
# The names of the run's files in the log folder, the archive's aside.
RUN_FILES = ("zeplog.xml", "section.xml", "ZEP-Sysinfo-User-All.txt", "ZEP-Sysinfo-GroupPolicy.html",
             "REG-HKCU-Software-ZepPlanted.xml", "big.log(trunc)", "zep.lock")
BACKUP = "zep-EventLog-Application.evtx"  # in the temporary folder
# Seconds ahead for which a link stands at each name the archive may take.
ARCHIVE_SECONDS = 120

PROGRAMS_CONFIG = """<?xml version="1.0"?>
<DiagConfig version="e2e-planted-programs">
  <Section option="sysinfo">
    <IpConfig/>
    <wmic-mal/>
  </Section>
</DiagConfig>
"""
# A key whose name holds a variable: with X set to ..\..\..\victim its dump's name used to lead
# out of the log folder.
VARIABLE_KEY_CONFIG = """<?xml version="1.0"?>
<DiagConfig version="e2e-planted-key">
  <Section option="sysinfo">
    <CollectReg reg="HKEY_CURRENT_USER\\Software\\%X%"/>
  </Section>
</DiagConfig>
"""
LIBRARIES_CONFIG = """<?xml version="1.0"?>
<DiagConfig version="e2e-planted-libraries">
  <Section option="sysinfo">
    <ListFiles path="C:\\windows\\system32\\kernel32.dll"/>
  </Section>
</DiagConfig>
"""


def wine_text(args):
    return subprocess.run([zeptest.WINE, *args], env=zeptest.wine_env(), stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, text=True, check=True).stdout.strip()


def host_path(windows_path):
    """The host path of a C: path of the prefix."""
    assert windows_path[:3].upper() == "C:\\", windows_path
    return os.path.join(zeptest.PREFIX, "drive_c", *windows_path[3:].rstrip("\\").split("\\"))


class PlantedTest(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="zep-e2e-planted-")
        self.addCleanup(shutil.rmtree, self.scratch, True)

    def install(self, config):
        folder = zeptest.install_dir(config=config)
        self.addCleanup(shutil.rmtree, folder, True)
        return folder

    def main_log(self, logdir):
        with zipfile.ZipFile(zeptest.archive_in(logdir)) as z:
            self.assertIsNone(z.testzip())
            log = ET.fromstring(z.read(next(n for n in z.namelist() if n.endswith("/zeplog.xml"))))
            return log, zeptest.entries_by_name(z)

    def test_links_in_place_of_the_run_files_leave_what_they_lead_to_alone(self):
        big = os.path.join(self.scratch, "big.log")
        with open(big, "wb") as f:
            f.write(b"b" * (3 << 20))
        folder = self.install(LINKS_CONFIG.format(big=zeptest.windows_path(big)))
        shutil.copy(os.path.join(zeptest.BIN, "runner_record.exe"), os.path.join(folder, "gpresult.exe"))
        subprocess.run([zeptest.WINE, "reg", "add", KEY, "/v", "Value", "/d", "data", "/f"], env=zeptest.wine_env(),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        computer = wine_text(["cmd", "/c", "echo", "%COMPUTERNAME%"])
        backup = os.path.join(host_path(wine_text(["cmd", "/c", "echo", "%TEMP%"])), BACKUP)
        self.addCleanup(lambda: os.path.lexists(backup) and os.remove(backup))
        # The backup's victims beside it: a second name must be on the same file system.
        backup_victims = tempfile.mkdtemp(prefix="zep-planted-victims-", dir=os.path.dirname(backup))
        self.addCleanup(shutil.rmtree, backup_victims, True)

        for kind in ("link to a file", "link to nothing", "second name"):
            with self.subTest(kind):
                victims = os.path.join(self.scratch, "victims-" + kind.replace(" ", "-"))
                logdir = os.path.join(self.scratch, "out-" + kind.replace(" ", "-"))
                os.makedirs(victims)
                os.makedirs(logdir)
                now = calendar.timegm(time.gmtime())
                archives = [computer + time.strftime("_%Y%m%d_%H%M%S_zeplog.zip", time.gmtime(now + s))
                            for s in range(-1, ARCHIVE_SECONDS)]
                planted = [(os.path.join(logdir, name), name) for name in RUN_FILES + tuple(archives)]
                planted.append((backup, BACKUP))
                expected = {}
                for path, name in planted:
                    victim = os.path.join(backup_victims if path == backup else victims, kind + " " + name)
                    if os.path.lexists(path):
                        os.remove(path)
                    if kind == "link to nothing":
                        os.symlink(victim, path)
                        expected[victim] = None
                        continue
                    with open(victim, "wb") as f:
                        f.write(b"the system's own " + name.encode())
                    expected[victim] = b"the system's own " + name.encode()
                    (os.symlink if kind == "link to a file" else os.link)(victim, path)

                code, out = zeptest.zepcli(folder, ["-sysinfo", "-logdir=" + zeptest.windows_path(logdir)])
                text = out.decode("ascii", errors="replace")
                self.assertEqual(code, 0, text)
                for victim, content in expected.items():
                    if content is None:
                        self.assertFalse(os.path.lexists(victim), victim)
                    else:
                        with open(victim, "rb") as f:
                            self.assertEqual(f.read(), content, victim)

                # The run's own files: its archive (under a name that was free) holds them.
                archive = os.path.join(logdir, zeptest.ARCHIVE_LINE.search(text).group(1).split("\\")[-1])
                self.assertFalse(os.path.islink(archive))
                with zipfile.ZipFile(archive) as z:
                    self.assertIsNone(z.testzip())
                    names = [n.split("/")[-1] for n in z.namelist()]
                    log = ET.fromstring(z.read(next(n for n in z.namelist() if n.endswith("/zeplog.xml"))))
                    # The section's results are in its own log when it has one.
                    results = [ET.fromstring(z.read(n)) for n in z.namelist() if n.endswith("/section.xml")] + [log]
                for name in ("zeplog.xml", "ZEP-Sysinfo-User-All.txt", "ZEP-Sysinfo-GroupPolicy.html"):
                    self.assertIn(name, names)
                # A name the configuration gives is used only when no file had it before the run;
                # the section's results are then kept in the main log with the reason.
                if kind == "link to nothing":
                    self.assertIn("section.xml", names)
                else:
                    self.assertNotIn("section.xml", names)
                    reasons = {e.get("LogError") for e in log.iter() if e.get("LogError")}
                    self.assertEqual(reasons, {'The file name "section.xml" cannot be used: a file of that name was '
                                               'in the log folder before this run, which writes only files it '
                                               'creates.'})
                self.assertEqual(len([n for n in names if n.startswith("REG-HKCU-Software-ZepPlanted")]), 1, names)
                self.assertEqual(len([n for n in names if n.startswith("big")]), 1, names)
                dump = [e for result in results for e in result.iter("CollectReg")]
                self.assertEqual([e.get("Success") for e in dump], ["Registry data archived"], ET.tostring(log))

    def test_programs_planted_beside_the_program_and_in_the_current_folder_never_run(self):
        folder = self.install(PROGRAMS_CONFIG)
        downloads = os.path.join(self.scratch, "Downloads")
        os.makedirs(downloads)
        for place in (folder, downloads):
            for name in ("ipconfig.exe", "wmic.exe", "cmd.exe"):
                shutil.copy(os.path.join(zeptest.BIN, "runner_record.exe"), os.path.join(place, name))
        record = os.path.join(self.scratch, "ran.txt")
        logdir = os.path.join(self.scratch, "out")
        code, out = zeptest.run(os.path.join(folder, "zepcli.exe"), ["-logdir=" + zeptest.windows_path(logdir)],
                                cwd=downloads, env={"ZEP_RECORD": zeptest.windows_path(record)})
        self.assertEqual(code, 0, out)
        self.assertFalse(os.path.exists(record), open(record).read() if os.path.exists(record) else "")
        log, entries = self.main_log(logdir)
        # The system's own ipconfig answered.
        lines = [br.text or "" for br in log.iter("br")]
        self.assertTrue(lines, ET.tostring(log))
        self.assertFalse([line for line in lines if line.startswith("recorded:")], lines)
        self.assertTrue(any(e.endswith("ZEP-Mal-WMIC-exe.txt") for e in entries), entries)

    def test_a_variable_in_a_registry_key_does_not_lead_its_dump_out_of_the_log_folder(self):
        folder = self.install(VARIABLE_KEY_CONFIG)
        victim = os.path.join(self.scratch, "victim.xml")
        with open(victim, "w") as f:
            f.write("precious")
        logdir = os.path.join(self.scratch, "out")
        code, out = zeptest.zepcli(folder, ["-logdir=" + zeptest.windows_path(logdir)], env={"X": "..\\..\\..\\victim"})
        self.assertEqual(code, 0, out)
        with open(victim) as f:
            self.assertEqual(f.read(), "precious")
        self.assertEqual(sorted(os.listdir(self.scratch)), ["out", "victim.xml"])
        log, entries = self.main_log(logdir)
        self.assertIn("REG-HKCU-Software-..-..-..-victim.xml", entries)

    def test_libraries_planted_beside_the_program_are_never_loaded(self):
        folder = self.install(LIBRARIES_CONFIG)
        record = os.path.join(self.scratch, "loaded.txt")
        env = zeptest.plant_libraries(folder, record, zeptest.wine_env()["WINEDLLOVERRIDES"])
        logdir = os.path.join(self.scratch, "out")
        code, out = zeptest.zepcli(folder, ["-logdir=" + zeptest.windows_path(logdir)], env=env)
        self.assertEqual(code, 0, out)
        self.assertFalse(os.path.exists(record), open(record).read() if os.path.exists(record) else "")
        log, _ = self.main_log(logdir)
        # The listing read the file's version through the system's version.dll.
        files = [e for e in log.iter("File")]
        self.assertEqual(len(files), 1, ET.tostring(log))
        self.assertIn("FileVersion", files[0].attrib)


if __name__ == "__main__":
    unittest.main()
