"""zepcli.exe in a console under Wine: the status line on standard error while it collects, and
Ctrl+C typed into the console. A pseudo-terminal running wine64 is the console; a 0x03 byte
typed into it reaches the program's console control handler as Ctrl+C."""
import os
import pty
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ET
import zipfile

sys.path.insert(0, os.path.dirname(__file__))
import zeptest  # noqa: E402

SLOW_CONFIG = zeptest.SLOW_CONFIG
QUICK_CONFIG = """<?xml version="1.0"?>
<DiagConfig version="console-quick">
  <Section option="sysinfo"><OS/><EnvVars/></Section>
</DiagConfig>
"""
# One file large enough that archiving it takes seconds, then the slow command.
BIG_FILE_CONFIG = """<?xml version="1.0"?>
<DiagConfig version="console-big">
  <Section option="sysinfo">
    <EnvVars/>
    <CollectFiles path="{small}"/>
    <CollectFiles path="{big}"/>
    <RouteTable/>
  </Section>
</DiagConfig>
"""
BIG_FILE_BYTES = 160 * 1024 * 1024
CTRL_C = b"\x03"


class Console:
    """A Windows program run by wine64 in a pseudo-terminal of its own."""

    def __init__(self, program, args, cwd, env):
        self.output = b""
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            try:
                os.chdir(cwd)
                os.execve(zeptest.WINE, [zeptest.WINE, program, *args], zeptest.wine_env(env))
            finally:
                os._exit(127)

    def read_until(self, ready, timeout):
        """Reads what the console shows until ready(output) holds; False when time runs out first."""
        end = time.monotonic() + timeout
        while not ready(self.output):
            left = end - time.monotonic()
            if left <= 0 or not self._read(min(left, 0.2)):
                return ready(self.output)
        return True

    def type(self, data):
        os.write(self.fd, data)

    def wait(self, timeout):
        """The exit code, reading the console until the program has ended; None on time-out."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            done, status = os.waitpid(self.pid, os.WNOHANG)
            if done:
                while self._read(0.2):
                    pass
                self.pid = None
                return os.waitstatus_to_exitcode(status)
            self._read(0.2)
        return None

    def close(self):
        if self.pid:
            os.kill(self.pid, signal.SIGKILL)
            os.waitpid(self.pid, 0)
            self.pid = None
        os.close(self.fd)

    def _read(self, timeout):
        if not select.select([self.fd], [], [], timeout)[0]:
            return True
        try:
            data = os.read(self.fd, 65536)
        except OSError:  # the terminal's other side has closed
            return False
        self.output += data
        return bool(data)


# Wine draws the console with terminal sequences: a blank as a move of the cursor to the right,
# the cursor hidden and shown around every character.
TERMINAL_SEQUENCE = re.compile(rb"\x1b\[([0-9;?]*)([A-Za-z])")


def screen_text(raw):
    """What the console shows, as text: cursor moves to the right as blanks, other sequences dropped."""
    def replace(match):
        return b" " * int(match.group(1) or b"1") if match.group(2) == b"C" else b""
    return TERMINAL_SEQUENCE.sub(replace, raw).replace(b"\r\r\n", b"\r\n").decode("ascii", "replace")


def running_commands(program, environment_entry):
    """Linux ids of the processes whose command line starts with that program and whose environment
    holds that entry (a child started by the program under test inherits its environment)."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                command = f.read().decode("latin-1").lower()
            with open("/proc/%s/environ" % pid, "rb") as f:
                environment = f.read().decode("latin-1").split("\0")
        except OSError:
            continue
        if command.startswith(program) and environment_entry in environment:
            found.append(int(pid))
    return found


def wait_until(condition, timeout):
    end = time.monotonic() + timeout
    while not condition():
        if time.monotonic() > end:
            return False
        time.sleep(0.2)
    return True


def archive_entries(archive):
    with zipfile.ZipFile(archive) as z:
        return zeptest.entries_by_name(z)


class ConsoleTest(unittest.TestCase):
    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="zep-e2e-console-")
        self.addCleanup(shutil.rmtree, self.scratch, True)
        self.logdir = os.path.join(self.scratch, "run")
        self.slow_marker = os.path.join(self.scratch, "slow.pid")

    def install(self, config):
        folder = zeptest.install_dir(config=config)
        self.addCleanup(shutil.rmtree, folder, True)
        shutil.copy(os.path.join(zeptest.BIN, "slow_command.exe"), os.path.join(folder, zeptest.SLOW_PROGRAM))
        return folder

    def start(self, folder):
        console = Console(os.path.join(folder, "zepcli.exe"), ["-logdir=" + zeptest.windows_path(self.logdir)],
                          folder, {"ZEP_SLOW_MARKER": zeptest.windows_path(self.slow_marker),
                                   "ZEP_SLOW_SECONDS": "300"})
        self.addCleanup(console.close)
        return console

    def slow_commands(self):
        return running_commands("route", "ZEP_SLOW_MARKER=" + zeptest.windows_path(self.slow_marker))

    def slow_command_started(self):
        return os.path.exists(self.slow_marker) and os.path.getsize(self.slow_marker) > 0

    def archive_size(self):
        if not os.path.isdir(self.logdir):
            return 0
        return sum(os.path.getsize(os.path.join(self.logdir, n)) for n in os.listdir(self.logdir)
                   if n.endswith("_zeplog.zip"))

    def archive(self):
        return zeptest.archive_in(self.logdir)

    def assert_archive_opens(self, archive):
        test = subprocess.run(["unzip", "-t", archive], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.assertEqual(test.returncode, 0, test.stdout.decode(errors="replace"))

    def test_ctrl_c_ends_the_slow_command_and_archives_a_stopped_run(self):
        folder = self.install(SLOW_CONFIG)
        console = self.start(folder)
        self.assertTrue(console.read_until(lambda out: self.slow_command_started(), 120),
                        screen_text(console.output)[-2000:])
        self.assertTrue(self.slow_commands())
        # The status line names the task and counts its seconds while the command runs.
        self.assertTrue(console.read_until(
            lambda out: re.search(r"Task 2 of 3: RouteTable, [1-9]\d* s - Collecting system information",
                                  screen_text(out)), 30), screen_text(console.output)[-2000:])

        console.type(CTRL_C)
        self.assertEqual(console.wait(60), 2, screen_text(console.output)[-2000:])
        self.assertTrue(wait_until(lambda: not self.slow_commands(), 10))

        text = screen_text(console.output)
        self.assertIn("\r\n\r\nZEP was stopped; the information collected until then is archived.\r\n"
                      "Archived logs are located at:\r\n  ", text)
        self.assertNotIn("ZEP has finished", text)
        archive = self.archive()
        self.assertIn(os.path.basename(archive), text)
        self.assert_archive_opens(archive)
        entries = archive_entries(archive)
        self.assertIn("zepconfig.xml", entries)
        self.assertIn("zeplog.xml", entries)
        with zipfile.ZipFile(archive) as z:
            log = ET.fromstring(z.read(entries["zeplog.xml"]))
        sysinfo = [s for s in log.findall("Section") if s.get("option") == "sysinfo"][0]
        # The slow command's result is kept; the task after it never ran.
        self.assertEqual([e.tag for e in sysinfo], ["OS", "RouteTable"])

    def test_ctrl_c_with_four_jobs_ends_every_command_and_keeps_the_results_in_order(self):
        # Two slow commands: the first in turn, the second started before its turn beside it.
        config = SLOW_CONFIG.replace('version="slow"', 'version="slow" jobs="4"').replace(
            "<EnvVars/>", "<RouteTable/>\n    <EnvVars/>")
        console = self.start(self.install(config))
        self.assertTrue(console.read_until(lambda out: len(self.slow_commands()) == 2, 120),
                        screen_text(console.output)[-2000:])

        console.type(CTRL_C)
        self.assertEqual(console.wait(60), 2, screen_text(console.output)[-2000:])
        self.assertTrue(wait_until(lambda: not self.slow_commands(), 10))
        archive = self.archive()
        self.assert_archive_opens(archive)
        with zipfile.ZipFile(archive) as z:
            log = ET.fromstring(z.read(archive_entries(archive)["zeplog.xml"]))
        sysinfo = [s for s in log.findall("Section") if s.get("option") == "sysinfo"][0]
        # The task in turn is kept with its stop; the second had not finished and is not written.
        self.assertEqual([e.tag for e in sysinfo], ["OS", "RouteTable"])

    def test_a_second_ctrl_c_ends_at_once_and_the_archive_still_opens(self):
        big = os.path.join(self.scratch, "big.bin")
        # Hex digits of random bytes: deflate finds no matches but halves them, so the addition
        # takes a while (bytes that do not compress at all are stored at the disk's speed).
        with open(big, "wb") as f:
            f.write(os.urandom(BIG_FILE_BYTES // 2).hex().encode("ascii"))
        small = os.path.join(self.scratch, "small.txt")
        with open(small, "w") as f:
            f.write("archived before the large file\n")
        folder = self.install(BIG_FILE_CONFIG.format(small=zeptest.windows_path(small), big=zeptest.windows_path(big)))
        console = self.start(folder)
        # Typed while the large file is being added (the archive has begun to grow): the first
        # asks for the stop, which abandons that addition; the second, once the console shows the
        # stop, ends the process at once.
        self.assertTrue(console.read_until(lambda out: self.archive_size() > BIG_FILE_BYTES // 16, 120),
                        screen_text(console.output)[-2000:])
        console.type(CTRL_C)
        self.assertTrue(console.read_until(lambda out: "Stopping ..." in screen_text(out), 30),
                        screen_text(console.output)[-2000:])
        console.type(CTRL_C)
        self.assertEqual(console.wait(120), 2, screen_text(console.output)[-2000:])

        text = screen_text(console.output)
        self.assertNotIn("Archived logs are located at", text)
        self.assertFalse(self.slow_command_started())
        archive = self.archive()
        self.assert_archive_opens(archive)
        # The large file was abandoned; the file before it is whole. The stop sequence may have
        # archived the result log and the configuration before the second Ctrl+C ended it.
        names = set(archive_entries(archive))
        self.assertIn("small.txt", names)
        self.assertNotIn("big.bin", names)
        self.assertLessEqual(names, {"small.txt", "zeplog.xml", "zepconfig.xml"})

    def test_the_status_line_stays_off_standard_error_when_it_is_not_a_console(self):
        folder = self.install(QUICK_CONFIG)
        result = subprocess.run([zeptest.WINE, os.path.join(folder, "zepcli.exe"),
                                 "-logdir=" + zeptest.windows_path(self.logdir)],
                                cwd=folder, env=zeptest.wine_env(), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                timeout=600)
        self.assertEqual(result.returncode, 0)
        self.assertEqual(result.stderr, b"")
        self.assertNotIn(b"Task ", result.stdout)
        self.assertIn(b"ZEP has finished collecting the requested information.", result.stdout)


if __name__ == "__main__":
    unittest.main()
