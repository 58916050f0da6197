"""The report page and the manifest of real runs under Wine, the page opened in headless Chromium:
the shipped configuration (with stand-ins for the slow commands), a run stopped with Ctrl+C, and
a run with failures and hostile names. The page loads without a console message or a request,
its "needs attention" rows are the failures of the result logs, its counts and the manifest are
those of the archive as Python's zipfile reads it, and machine texts show as text."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET
import zipfile
from collections import Counter

sys.path.insert(0, os.path.dirname(__file__))
import command_standins  # noqa: E402
import report_browser  # noqa: E402
import test_zepcli_console as console_run  # noqa: E402
import zeptest  # noqa: E402

HOSTILE_PRODUCT = "</table><script>alert(1)</script>"
HOSTILE_VALUE = "<img src=x onerror=alert(1)>"
# Windows file names cannot hold a double quote: a product's name carries one.
QUOTED_FILE = "O'Brien & 'notes'.log"
QUOTED_PRODUCT = "Say \"hello\" & 'bye'"
FOREIGN_FILE = "Привет 中文 ü.log"
REPORT_KEY = r"HKCU\Software\ZepReportTest"

# "&lt;" and so on: the configuration is XML, and the run sees the texts unescaped.
HOSTILE_CONFIG = """<?xml version="1.0" encoding="UTF-8"?>
<DiagConfig version="e2e-report">
  <Section option="sysinfo">
    <OS/>
    <CollectFiles path="{data}\\*" maxsize="1" checksums="true"/>
    <ListFiles path="{data}\\*" checksums="true"/>
    <CollectFiles reg="HKEY_CURRENT_USER\\Software\\ZepReportTest\\&lt;img src=x onerror=alert(1)&gt;" path="*.txt"/>
    <CollectReg reg="HKEY_CURRENT_USER\\Software\\ZepReportTest"/>
    <IpConfig/>
  </Section>
  <Section option="corvan">
    <Product name="&lt;/table&gt;&lt;script&gt;alert(1)&lt;/script&gt;" productlog="ZEP-e2e-Hostile.xml">
      <ListFiles path="{data}\\nothing-*.none"/>
    </Product>
    <Product name="Say &quot;hello&quot; &amp; 'bye'">
      <ListFiles path="{data}\\*.log"/>
    </Product>
    <Unknown/>
  </Section>
</DiagConfig>
"""

ERROR_KINDS = {"failed", "stopped", "time limit", "not read"}


def result_logs(z):
    """The result logs of an archive (the main log and the extra logs): XML entries whose
    sections carry an "option"."""
    logs = []
    for name in z.namelist():
        if not name.endswith(".xml") or name.endswith("/zepconfig.xml"):
            continue
        try:
            root = ET.fromstring(z.read(name))
        except ET.ParseError:
            continue
        if any(s.get("option") for s in root.findall("Section")):
            logs.append(root)
    return logs


def failures_in(logs):
    """The "Error" texts of every result in the logs, and how many commands ended with a code
    other than 0, files were cut and links not followed."""
    errors, exit_codes, cut, links = [], 0, 0, 0
    for log in logs:
        for element in log.iter():
            if element.get("Error") is not None:
                errors.append(element.get("Error"))
            if element.get("ExitCode") not in (None, "0"):
                exit_codes += 1
            if element.tag == "File" and element.get("Status") == "Archive successful" and \
                    element.get("Name", "").endswith("(trunc)"):
                cut += 1
            if element.tag == "LinkNotFollowed":
                links += 1
    return errors, exit_codes, cut, links


class ReportPages(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.browser = report_browser.Browser()
        cls.scratch = tempfile.mkdtemp(prefix="zep-e2e-report-")

    @classmethod
    def tearDownClass(cls):
        cls.browser.close()
        # The shared prefix's Wine server stays: tests that run beside this one use it.
        shutil.rmtree(cls.scratch, ignore_errors=True)

    def check_run(self, logdir, screenshot, outcome, exit_code):
        """Every check of a run's documents; returns what the page's DOM holds."""
        report = os.path.join(logdir, "zepreport.html")
        manifest_path = os.path.join(logdir, "zepmanifest.json")
        with open(manifest_path, encoding="utf-8") as f:
            manifest = json.load(f)
        archive = zeptest.archive_in(logdir)
        with zipfile.ZipFile(archive) as z:
            infos = z.infolist()
            logs = result_logs(z)
            names = [i.filename for i in infos]
            # Both documents are at the archive's root, and stay in the log folder as archived.
            report_entry = "zepreport.html"
            manifest_entry = "zepmanifest.json"
            self.assertIn(report_entry, names)
            self.assertIn(manifest_entry, names)
            with open(report, "rb") as f:
                self.assertEqual(z.read(report_entry), f.read())
            with open(manifest_path, "rb") as f:
                self.assertEqual(z.read(manifest_entry), f.read())

        # The manifest's entries are the archive's, in its order, up to the entries that follow it.
        listed = manifest["archive"]["entries"]
        self.assertEqual([(e["name"], e["size"], e["compressedSize"], e["crc32"]) for e in listed],
                         [(i.filename, i.file_size, i.compress_size, i.CRC) for i in infos[:len(listed)]])
        self.assertEqual(manifest["archive"]["laterEntries"], names[len(listed):])
        self.assertEqual(names[len(listed) - 1], report_entry)
        self.assertEqual(names[len(listed)], manifest_entry)
        self.assertEqual(manifest["archive"]["name"], os.path.basename(archive))
        self.assertEqual((manifest["outcome"], manifest["exitCode"]), (outcome, exit_code))
        self.assertEqual(manifest["schemaVersion"], 1)

        seconds, console, requests, dom = self.browser.open(report)
        shot = self.browser.screenshot(screenshot)
        self.assertEqual(console, [])
        self.assertEqual(requests, [])
        self.assertEqual(sorted(set(dom["tags"]) - report_browser.PAGE_ELEMENTS), [])
        self.assertEqual(sorted(set(dom["attributes"]) - report_browser.PAGE_ATTRIBUTES), [])
        self.assertEqual(dom["scripts"], 0)
        # The first screen tells the outcome.
        self.assertEqual(dom["outcome"], outcome)
        self.assertIn(outcome.capitalize(), dom["header"])
        self.assertLess(dom["headerBottom"], report_browser.HEIGHT)
        self.assertTrue(os.path.getsize(shot) > 0)

        # "Needs attention" holds the failures of the result logs, and the manifest the same list.
        errors, exit_codes, cut, links = failures_in(logs)
        rows = dom["attention"]
        self.assertEqual(Counter(text for kind, text in rows if kind in ERROR_KINDS), Counter(errors))
        self.assertEqual(sum(kind == "exit code" for kind, _ in rows), exit_codes)
        self.assertEqual(sum(kind == "cut" for kind, _ in rows), cut)
        self.assertEqual(sum(kind == "link not followed" for kind, _ in rows), links)
        self.assertEqual([[r["kind"], r["text"]] for r in manifest["needsAttention"]], rows)

        # The counts are the archive's as the page's entries saw it: those before the page.
        before = infos[:len(listed) - 1]
        counts = dom["counts"]
        self.assertEqual(counts["entries"], len(before))
        self.assertEqual(counts["bytes"], sum(i.file_size for i in before))
        self.assertEqual(counts["compressedBytes"], sum(i.compress_size for i in before))
        self.assertEqual(counts["tasks"], len(manifest["tasks"]))
        self.assertEqual(dom["tasks"], len(manifest["tasks"]))
        for key in ("succeeded", "failed", "stopped", "filesListed", "filesCollected", "filesCut"):
            self.assertEqual(counts[key], manifest["counts"][key], key)
        return dom

    def test_the_shipped_configuration(self):
        fixture = command_standins.Fixture(scale=0.05)
        self.addCleanup(fixture.close)
        _, code, logdir = fixture.run(4)
        self.assertEqual(code, 0)
        self.check_run(logdir, "report-shipped", "finished", 0)
        self.assertLess(os.path.getsize(os.path.join(logdir, "zepreport.html")), 1 << 20)

    def test_a_run_stopped_with_ctrl_c(self):
        folder = zeptest.install_dir(config=zeptest.SLOW_CONFIG)
        self.addCleanup(shutil.rmtree, folder, True)
        shutil.copy(os.path.join(zeptest.BIN, "slow_command.exe"), os.path.join(folder, zeptest.SLOW_PROGRAM))
        logdir = os.path.join(self.scratch, "stopped")
        marker = os.path.join(self.scratch, "slow.pid")
        console = console_run.Console(os.path.join(folder, "zepcli.exe"), ["-logdir=" + zeptest.windows_path(logdir)],
                                      folder, {"ZEP_SLOW_MARKER": zeptest.windows_path(marker),
                                               "ZEP_SLOW_SECONDS": "300"})
        self.addCleanup(console.close)
        self.assertTrue(console.read_until(lambda out: os.path.exists(marker) and os.path.getsize(marker) > 0, 120))
        console.type(console_run.CTRL_C)
        self.assertEqual(console.wait(60), 2)
        dom = self.check_run(logdir, "report-stopped", "stopped", 2)
        self.assertIn(["stopped", "The collection was stopped before the command ended."], dom["attention"])

    def test_a_run_with_failures_and_hostile_names(self):
        data = os.path.join(self.scratch, "data")
        os.makedirs(data)
        with open(os.path.join(data, QUOTED_FILE), "wb") as f:
            f.write(b"x" * (2 << 20))
        with open(os.path.join(data, FOREIGN_FILE), "w") as f:
            f.write("a few words\n")
        subprocess.run([zeptest.WINE, "reg", "add", REPORT_KEY, "/v", HOSTILE_PRODUCT, "/d", HOSTILE_VALUE, "/f"],
                       env=zeptest.wine_env(), stdout=subprocess.DEVNULL, check=True)
        self.addCleanup(subprocess.run, [zeptest.WINE, "reg", "delete", REPORT_KEY, "/f"], env=zeptest.wine_env(),
                        stdout=subprocess.DEVNULL)
        folder = zeptest.install_dir(config=HOSTILE_CONFIG.format(data=zeptest.windows_path(data)))
        self.addCleanup(shutil.rmtree, folder, True)
        logdir = os.path.join(self.scratch, "hostile")
        code, _ = zeptest.zepcli(folder, ["-sysinfo", "-corvan", "-logdir=" + zeptest.windows_path(logdir)])
        self.assertEqual(code, 0)
        dom = self.check_run(logdir, "report-hostile", "finished", 0)

        text = dom["text"]
        for shown in (HOSTILE_PRODUCT, HOSTILE_VALUE, QUOTED_FILE, QUOTED_PRODUCT, FOREIGN_FILE):
            self.assertIn(shown, text)
        kinds = Counter(kind for kind, _ in dom["attention"])
        self.assertEqual(kinds["cut"], 1, dom["attention"])
        self.assertEqual(kinds["found nothing"], 1, dom["attention"])
        self.assertGreaterEqual(kinds["failed"], 2)
        self.assertIn("Finished: %d of %d tasks failed; %d things need attention" %
                      (dom["counts"]["failed"], dom["counts"]["tasks"], len(dom["attention"])), dom["header"])


if __name__ == "__main__":
    unittest.main()
