"""The shipped configuration's "sysinfo" section run by zepcli.exe under Wine with stand-ins for
the slow commands (command_standin.exe, whose source holds their assumed durations), once with
one command at a time and once with several; shared by the end-to-end test and the benchmark.

The stand-ins live in a Wine prefix of their own (a copy of the build tree's): a program that
Wine's system folders hold is started from there ("schtasks" by its full path, "systeminfo" found
there first, "wmic" through cmd, whose current folder is the system folder), so its stand-in
takes its place there; msinfo32 is found through its registry key, the programs Wine lacks
(gpresult, driverquery, nslookup) in the program's folder."""
import os
import shutil
import subprocess
import tempfile
import time
import xml.etree.ElementTree as ET
import zipfile

import zeptest

STANDINS = ["msinfo32", "gpresult", "driverquery", "nslookup"]
# Stand-ins in the prefix's system folder, in place of Wine's own programs.
SYSTEM_STANDINS = ["schtasks", "systeminfo", "wmic"]
# Results whose content describes the moment (processes, environment, folder listings): only
# their own attributes are compared.
MOMENT_RESULTS = {"OS", "ProcessInfo", "EnvVars", "ListFiles"}


def prepare_prefix():
    """A copy of the build tree's prefix with the stand-ins of SYSTEM_STANDINS in its system folder."""
    prefix = zeptest.prefix_copy("wineprefix-commands")
    for name in SYSTEM_STANDINS:
        shutil.copy(os.path.join(zeptest.BIN, "command_standin.exe"),
                    os.path.join(prefix, "drive_c", "windows", "system32", name + ".exe"))
    return prefix


class Fixture:
    def __init__(self, scale):
        self.prefix = prepare_prefix()
        self.scale = scale
        self.folder = zeptest.install_dir()
        shutil.copy(os.path.join(zeptest.SOURCE, "cli", "zepconfig.xml"), self.folder)
        for name in STANDINS:
            shutil.copy(os.path.join(zeptest.BIN, "command_standin.exe"), os.path.join(self.folder, name + ".exe"))
        self.out = tempfile.mkdtemp(prefix="zep-commands-")
        msinfo = zeptest.windows_path(os.path.join(self.folder, "msinfo32.exe"))
        self.wine(["reg", "add", r"HKLM\SOFTWARE\Microsoft\Shared Tools\MSInfo", "/v", "Path", "/d", msinfo, "/f"])

    def env(self, record=None):
        extra = {"ZEP_STANDIN_SCALE": str(self.scale)}
        if record:
            extra["ZEP_STANDIN_RECORD"] = zeptest.windows_path(record)
        env = zeptest.wine_env(extra)
        env["WINEPREFIX"] = self.prefix
        # The stand-ins in the system folder, not Wine's own programs.
        env["WINEDLLOVERRIDES"] += "".join(";%s.exe=n" % name for name in SYSTEM_STANDINS)
        return env

    def wine(self, args, record=None):
        return subprocess.run([zeptest.WINE, *args], cwd=self.folder, env=self.env(record), stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, timeout=900)

    def run(self, jobs, record=None):
        """One run with -jobs=jobs into a folder of its own: (seconds, exit code, log folder). record:
        a folder where each stand-in leaves its start and end (see spans)."""
        logdir = os.path.join(self.out, "jobs%d" % jobs)
        start = time.monotonic()
        result = self.wine([os.path.join(self.folder, "zepcli.exe"), "-sysinfo", "-jobs=%d" % jobs,
                            "-logdir=" + zeptest.windows_path(logdir)], record)
        return time.monotonic() - start, result.returncode, logdir

    def close(self):
        subprocess.run(["/usr/lib/wine/wineserver", "-k"], env=self.env(), stderr=subprocess.DEVNULL)
        shutil.rmtree(self.folder, ignore_errors=True)
        shutil.rmtree(self.out, ignore_errors=True)


def spans(record):
    """The (start, end) of each stand-in run left in the folder record, in seconds."""
    found = []
    for name in os.listdir(record):
        with open(os.path.join(record, name)) as f:
            start, end = f.read().split()
        found.append((int(start) / 1000.0, int(end) / 1000.0))
    return found


def most_at_once(found):
    """The most stand-ins that ran at the same moment."""
    events = sorted([(start, 1) for start, _ in found] + [(end, -1) for _, end in found])
    most = running = 0
    for _, step in events:
        running += step
        most = max(most, running)
    return most


def _archive(logdir):
    names = [n for n in os.listdir(logdir) if n.endswith("_zeplog.zip")]
    return os.path.join(logdir, names[0]) if len(names) == 1 else None


def _normal(text, logdir):
    entry_form = zeptest.windows_path(logdir)[3:].replace("\\", "/")
    return text.replace(zeptest.windows_path(logdir), "<D>").replace(entry_form, "<D>")


def _shape(element, logdir):
    """An element as (name, attributes, children) without text and without plain output lines."""
    attributes = tuple(sorted((k, _normal(v, logdir)) for k, v in element.attrib.items()))
    if element.tag in MOMENT_RESULTS:
        return element.tag, attributes, ()
    children = tuple(_shape(c, logdir) for c in element if not (c.tag == "br" and not c.attrib and len(c) == 0))
    return element.tag, attributes, children


def run_record(logdir):
    """What a run left, its log folder replaced: (results of the main log, archive entry names)."""
    log = ET.parse(os.path.join(logdir, "zeplog.xml")).getroot()
    results = [_shape(section, logdir) for section in log]
    archive = _archive(logdir)
    entries = [_normal(n, logdir) for n in zipfile.ZipFile(archive).namelist()] if archive else None
    return results, entries


def differences(one, several):
    """Texts that say where two run records differ; empty when they agree."""
    found = []
    if one[1] != several[1]:
        found.append("archive entries differ:\n  %s\n  %s" % (one[1], several[1]))
    a, b = one[0], several[0]
    if a != b:
        for i, (x, y) in enumerate(zip(a, b)):
            if x != y:
                for j, (p, q) in enumerate(zip(x[2], y[2])):
                    if p != q:
                        found.append("result %d of section %d differs:\n  %s\n  %s" % (j, i, p, q))
                        break
                else:
                    found.append("section %d differs in length or attributes" % i)
        if len(a) != len(b):
            found.append("the logs have different numbers of sections")
    return found
