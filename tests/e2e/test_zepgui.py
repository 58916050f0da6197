"""zepgui.exe under Wine on a virtual X display, worked as a user works it: a Win32 driver finds
the dialogs and presses their buttons. A recording mail provider in the prefix's system folder
receives the mail; a recording program stands in for the browser. A screenshot of every dialog
goes to build/win64/screenshots."""
import json
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(__file__))
import guitest  # noqa: E402
import zeptest  # noqa: E402

BOX_TEXT = 65535  # the text of a message box
BOX_ICON = 1088  # the icon of a message box, hidden when it has none
OK, CANCEL = 1, 2
WELCOME, ABOUT, COLLECTION, SEND = "Zepscope " + zeptest.VERSION, "About Zepscope", "Zepscope - Collection", "Zepscope"
SUMMARY = "ZEP Results Summary"
LIST, BACK, STOP, ARCHIVE, PROGRESS, STATUS = 1001, 1002, 1003, 1004, 1008, 1009
REFERENCE, COMPANY, CONTACT, TELEPHONE, INFORMATION, EXIT, LOCATE, REPORT = 1011, 1012, 1013, 1014, 1017, 1018, 1019, 1024

WELCOME_TEXT = ("The Zepscope will now collect information about Corvan products currently installed or that have "
                "attempted installation. Included in this information will be general details on the operating "
                "system and environment.")
INFORMATION_TEXT = (
    "If you have internet email software configured on this computer, fill in your details below and click 'Send "
    "mail to Corvan' to create an email with the collected logs attached. Then click the Send button in your email "
    "software. Alternatively, you can submit the logs to Corvan manually: click the 'Locate archive' button to open "
    "a Windows Explorer window showing the location of the logs.")
MAIL_LIMIT = 20971520
# The slow stand-in command's length, far beyond any test's patience, and how long the run may take
# to end after Stop or after leaving the dialog: the engine ends the command in progress at once,
# so the run ends long before the command would (the margin is Wine's).
SLOW_SECONDS = 600
STOPPED_WITHIN = 30

# Three entries: two tasks of "sysinfo" (one writing an extra log, one a command output file)
# and one product.
CONFIG = """<?xml version="1.0"?>
<DiagConfig version="gui-e2e" email="support@corvan.example">
  <Section option="sysinfo">
    <EnvVars log="ZEP-gui-Environment.xml" endlog="yes"/>
    <net-user/>
  </Section>
  <Section option="corvan">
    <Product name="Corvan Anti-Virus"><OS/></Product>
  </Section>
  <Section option="malware"><EnvVars/></Section>
</DiagConfig>
"""
# No recipient; "route" is the slow stand-in of the install folder.
SLOW_CONFIG = zeptest.SLOW_CONFIG
QUICK_CONFIG = """<?xml version="1.0"?>
<DiagConfig version="gui-quick">
  <Section option="sysinfo"><OS/></Section>
</DiagConfig>
"""
# Sections offered, but nothing in them.
NO_TASKS_CONFIG = """<?xml version="1.0"?>
<DiagConfig version="gui-empty">
  <Section option="sysinfo"/>
  <Section option="corvan">  </Section>
</DiagConfig>
"""
# The end tag on line 3 does not match.
BROKEN_CONFIG = """<?xml version="1.0"?>
<DiagConfig version="gui-broken">
  <Section option="sysinfo"><OS/></Sektion>
</DiagConfig>
"""
# Far less free space than the 200 MB a run asks for before it starts.
SMALL_DRIVE = "16m"


def basename(windows_path):
    return windows_path.split("\\")[-1]


def archive_entries(host_archive):
    """The base names of the archive's entries, after checking every entry."""
    with zipfile.ZipFile(host_archive) as z:
        assert z.testzip() is None
        return sorted(basename(n.replace("/", "\\")) for n in z.namelist())


def command(args):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=60)


class GuiTestCase(unittest.TestCase):
    """One display and one Wine session for the tests of a class; the program's folder, the mail
    and browser records and the engine's output folder fresh for each test."""
    DEPTH = 24  # bits per pixel of the display
    SCREEN = "1024x768"

    @classmethod
    def setUpClass(cls):
        cls.display = guitest.Display(cls.DEPTH, cls.SCREEN)
        try:
            guitest.prepare_prefix(cls.display)
            cls.driver = guitest.Driver(cls.display)
        except Exception:
            guitest.stop_wine()
            cls.display.stop()
            raise
        temp = subprocess.run([zeptest.WINE, "cmd", "/c", "echo", "%TEMP%"], env=guitest.wine_env(cls.display),
                              stdout=subprocess.PIPE, text=True, check=True).stdout.strip()
        cls.temp = temp
        cls.output = guitest.host_path(temp + "\\zep")
        # The browser: a program that records the address it is asked to open, web pages and
        # pages on disk alike.
        browser = '"%s" "%%1"' % zeptest.windows_path(os.path.join(zeptest.BIN, "runner_record.exe"))
        guitest.reg_add(cls.display, "HKCR\\https\\shell\\open\\command", ["/ve", "/d", browser])
        guitest.reg_add(cls.display, "HKCR\\.html", ["/ve", "/d", "ZepTestPage"])
        guitest.reg_add(cls.display, "HKCR\\ZepTestPage\\shell\\open\\command", ["/ve", "/d", browser])

    @classmethod
    def tearDownClass(cls):
        cls.driver.stop()
        guitest.stop_wine()
        cls.display.stop()

    def setUp(self):
        self.scratch = tempfile.mkdtemp(prefix="zep-gui-")
        self.addCleanup(shutil.rmtree, self.scratch, True)
        shutil.rmtree(self.output, ignore_errors=True)
        self.mail_record = os.path.join(self.scratch, "mail.jsonl")
        self.mail_answer = os.path.join(self.scratch, "mail-answer.txt")
        self.browser_record = os.path.join(self.scratch, "browser.txt")
        self.slow_marker = os.path.join(self.scratch, "slow.pid")

    def start(self, config, slow_command=False):
        folder = zeptest.install_dir(files=("zep.dll", "qzip.dll", "zepgui.exe"), config=config)
        self.addCleanup(shutil.rmtree, folder, True)
        if slow_command:
            shutil.copy(os.path.join(zeptest.BIN, "slow_command.exe"), os.path.join(folder, zeptest.SLOW_PROGRAM))
        env = guitest.wine_env(self.display, {
            "ZEP_MAIL_RECORD": zeptest.windows_path(self.mail_record),
            "ZEP_MAIL_ANSWER": zeptest.windows_path(self.mail_answer),
            "ZEP_RECORD": zeptest.windows_path(self.browser_record),
            "ZEP_SLOW_MARKER": zeptest.windows_path(self.slow_marker),
            "ZEP_SLOW_SECONDS": str(SLOW_SECONDS),
        })
        process = subprocess.Popen([zeptest.WINE, os.path.join(folder, "zepgui.exe")], cwd=folder, env=env)
        self.addCleanup(self.end_if_running, process)
        return process

    @staticmethod
    def end_if_running(process):
        if process.poll() is None:
            process.kill()
            process.wait()

    def find(self, title, control, timeout=60):
        window = self.driver.find(title, control, timeout)
        self.assertIsNotNone(window, "no dialog %r with control %d" % (title, control))
        return window

    def screenshot(self, window, name):
        self.driver.reveal(window)
        # Only for the picture: the window has had the time to draw itself.
        self.driver.wait_until(lambda: False, timeout=0.5)
        self.display.screenshot(name)

    def stopping_view(self, window):
        """The status line and whether Back, Stop and Archive are enabled; None once the window is gone."""
        try:
            return (self.driver.text(window, STATUS),
                    [self.driver.enabled(window, c) for c in (BACK, STOP, ARCHIVE)])
        except guitest.DriverError:
            return None

    def exit_code(self, process, timeout=60):
        return process.wait(timeout=timeout)

    def mails(self):
        if not os.path.exists(self.mail_record):
            return []
        with open(self.mail_record) as f:
            return [json.loads(line) for line in f]

    def browser_calls(self):
        if not os.path.exists(self.browser_record):
            return []
        with open(self.browser_record) as f:
            return f.read().splitlines()

    def run_to_summary(self):
        """Continue on the welcome dialog; the collection dialog and its summary box."""
        welcome = self.find(WELCOME, 1023)
        self.driver.click(welcome, OK)
        collection = self.find(COLLECTION, LIST)
        summary = self.find(SUMMARY, BOX_TEXT, timeout=180)
        return collection, summary

    def output_archive(self):
        """The host path of the one logs archive in the engine's output folder."""
        return zeptest.archive_in(self.output)

    def assert_box(self, text, icon_shown):
        """The program's message box with that text, closed with OK once checked."""
        box = self.find(SEND, BOX_TEXT)
        self.assertEqual(self.driver.text(box, BOX_TEXT), text)
        self.assertEqual(self.driver.state(box, BOX_ICON)[1], icon_shown)
        return box

    def assert_banner_fitted(self, welcome, name):
        """The banner spans its control: its lens begins and its subtitle ends where the picture
        puts them, in proportion to the control's width (cut or left unscaled, they are not)."""
        self.screenshot(welcome, name)
        left, top, width, height = self.driver.rect(welcome, 1021)
        rows = self.display.pixels(left, top, width, height)
        white = [x for row in rows for x, p in enumerate(row) if min(p) >= 230]
        pale = [x for row in rows for x, p in enumerate(row)
                if abs(p[0] - 170) <= 30 and abs(p[1] - 215) <= 30 and abs(p[2] - 240) <= 30]
        self.assertTrue(white and pale, name)
        # In the 500-pixel picture: the lens's ring from x = 11, the subtitle up to x = 423.
        self.assertAlmostEqual(min(white) / width, 11 / 500, delta=0.01, msg=name)
        self.assertAlmostEqual((max(pale) + 1) / width, 424 / 500, delta=0.015, msg=name)

    def assert_explorer_opens(self, send):
        """"Locate archive" opens the file manager on the engine's output folder ("zep"): Wine's
        shows a window of that name only for a folder that exists."""
        self.driver.click(send, LOCATE)
        explorer = self.find("zep", 0)
        self.driver.close(explorer)
        self.assertTrue(self.driver.wait_gone(explorer))

    def wait_for_slow_command(self):
        """The process id of the slow stand-in, once it runs."""
        self.assertTrue(self.driver.wait_until(lambda: os.path.exists(self.slow_marker) and
                                               os.path.getsize(self.slow_marker) > 0, timeout=60))
        with open(self.slow_marker) as f:
            return int(f.read())


class ZepguiTest(GuiTestCase):
    def test_welcome_about_collection_and_mail_with_the_archive(self):
        process = self.start(CONFIG)
        welcome = self.find(WELCOME, 1023)
        self.assertEqual(self.driver.text(welcome, 1023), WELCOME_TEXT)
        # A display of more than 8 bits per pixel shows the rich banner.
        self.assertEqual(self.driver.state(welcome, 1021), (True, True))
        self.assertFalse(self.driver.state(welcome, 1022)[1])
        self.assert_banner_fitted(welcome, "welcome")

        # The about entry of the system menu; the system's low four bits of the command do not count.
        self.driver.syscommand(welcome, 16 | 3)
        about = self.find(ABOUT, 1016)
        self.assertEqual(self.driver.text(about, 1016), "Zepscope, version " + zeptest.VERSION)
        self.assertEqual(self.driver.text(about, 1015), "\nZEP Configuration file version: gui-e2e")
        self.screenshot(about, "about")
        self.driver.click(about, OK)
        self.assertTrue(self.driver.wait_gone(about))

        collection, summary = self.run_to_summary()
        self.screenshot(summary, "collection-summary")
        rows = self.driver.rows(collection, LIST)
        # The summary counts what the archive holds, its log and configuration included.
        entries = archive_entries(self.output_archive())
        self.assertIn("zeplog.xml", entries)
        self.assertIn("zepconfig.xml", entries)
        self.assertEqual(self.driver.text(summary, BOX_TEXT), "Number of log files: %d\n" % len(entries))
        self.assertEqual(self.driver.text(collection, STATUS), "Completed.")
        self.assertEqual(self.driver.progress(collection, PROGRESS), (3, 3))
        self.assertEqual([self.driver.enabled(collection, c) for c in (BACK, STOP, ARCHIVE)], [True, False, True])
        self.driver.click(summary, OK)
        self.assertTrue(self.driver.wait_gone(summary))
        self.driver.click(collection, ARCHIVE)

        send = self.find(SEND, REFERENCE)
        self.assertEqual(self.driver.text(send, INFORMATION), INFORMATION_TEXT)
        self.screenshot(send, "send")

        # Every empty field is named, in field order, in one box; nothing is sent.
        self.driver.click(send, OK)
        box = self.find(SEND, BOX_TEXT)
        self.assertEqual(self.driver.text(box, BOX_TEXT), "Invalid reference number\nInvalid company name\n"
                                                          "Invalid contact name\nInvalid telephone number\n")
        self.screenshot(box, "send-validation")
        self.driver.click(box, OK)
        self.assertTrue(self.driver.wait_gone(box))
        self.assertEqual(self.mails(), [])

        for control, text in ((REFERENCE, "4711-2"), (COMPANY, "Acme Ltd"), (CONTACT, "Ann Smith"), (TELEPHONE, "  ")):
            self.driver.set_text(send, control, text)
        self.driver.click(send, OK)
        self.assertTrue(self.driver.wait_until(lambda: len(self.mails()) == 1))
        mail = self.mails()[0]
        archive = mail["message"]["files"][0]["pathName"]
        self.assertEqual(mail, {
            "function": "MAPISendMailW", "session": 0, "uiParam": 0, "flags": 9, "reserved": 0,
            "message": {
                "reserved": 0, "subject": "[#4711-2]",
                "noteText": "Company Name: Acme Ltd\nContact Name: Ann Smith\nContact Telephone:   \n",
                "messageType": None, "dateReceived": None, "conversationId": None, "flags": 0, "originator": None,
                "recipients": [{"reserved": 0, "class": 1, "name": "support@corvan.example",
                                "address": "support@corvan.example", "entryIdSize": 0, "entryId": None}],
                "files": [{"reserved": 0, "flags": 0, "position": 0xFFFFFFFF, "pathName": archive, "opens": True,
                           "fileName": None, "fileType": None}],
            }})

        # The attachment is the logs archive: the list showed every file it holds.
        self.assertRegex(basename(archive), r"^.+_\d{8}_\d{6}_zeplog\.zip$")
        host_archive = guitest.host_path(archive)
        self.assertEqual(os.path.dirname(host_archive), self.output)
        with zipfile.ZipFile(host_archive) as z:
            self.assertIsNone(z.testzip())
            entries = sorted(basename(n.replace("/", "\\")) for n in z.namelist())
        self.assertEqual(sorted(basename(r) for r in rows), entries)
        self.assertIn("zeplog.xml", entries)
        self.assertIn("ZEP-gui-Environment.xml", entries)

        # An archive of exactly the limit is still mailed; one byte more opens no mail and offers
        # the support page instead. Each Send composes a mail of its own.
        os.truncate(host_archive, MAIL_LIMIT)
        self.driver.click(send, OK)
        self.assertTrue(self.driver.wait_until(lambda: len(self.mails()) == 2))
        os.truncate(host_archive, MAIL_LIMIT + 1)
        for answer, pages in ((CANCEL, 0), (OK, 1), (OK, 2)):
            self.driver.click(send, OK)
            box = self.find(SEND, BOX_TEXT)
            self.assertEqual(self.driver.text(box, BOX_TEXT),
                             "The Zepscope has produced a 20 Mb archive. An archive of this size must be uploaded "
                             "via our website.\nClick OK to open a browser on the support query webpage.")
            if pages == 0:
                self.screenshot(box, "send-too-large")
            self.driver.click(box, answer)
            self.assertTrue(self.driver.wait_gone(box))
            self.assertTrue(self.driver.wait_until(lambda: len(self.browser_calls()) == pages))
        self.assertEqual(len(self.mails()), 2)
        self.assertTrue(all(call.endswith(' "https://support.corvan.example/support/query/"')
                            for call in self.browser_calls()), self.browser_calls())

        # The mail system refusing: its code and the system's text for it.
        os.truncate(host_archive, MAIL_LIMIT)
        with open(self.mail_answer, "w") as f:
            f.write("2")
        self.driver.click(send, OK)
        box = self.find(SEND, BOX_TEXT)
        text = self.driver.text(box, BOX_TEXT)
        self.assertRegex(text, r"^Automatic submission of logs and samples failed with error code 2 \([^\n]+\)\.\n"
                               r"Please contact Corvan Support to discuss alternative ways to submit your results\.$")
        self.screenshot(box, "send-refused")
        self.driver.click(box, OK)
        self.assertTrue(self.driver.wait_gone(box))
        self.assertEqual(len(self.mails()), 3)

        self.assert_explorer_opens(send)

        # The run's report page, beside its main log, opens in the program that takes pages.
        self.driver.click(send, REPORT)
        self.assertTrue(self.driver.wait_until(lambda: len(self.browser_calls()) == 3))
        self.assertTrue(self.browser_calls()[-1].endswith(' "%s\\zepreport.html"' % self.temp), self.browser_calls())

        self.driver.click(send, EXIT)
        self.assertEqual(self.exit_code(process), 0)

    def test_back_and_continue_run_again_with_a_fresh_dialog_and_no_recipient_is_reported(self):
        process = self.start(QUICK_CONFIG)
        collection, summary = self.run_to_summary()
        first_rows = self.driver.rows(collection, LIST)
        self.driver.click(summary, OK)
        self.assertTrue(self.driver.wait_gone(summary))
        self.driver.click(collection, BACK)
        self.assertTrue(self.driver.wait_gone(collection))

        # The welcome dialog is built anew; the second run shows only its own files.
        collection, summary = self.run_to_summary()
        second_rows = self.driver.rows(collection, LIST)
        self.assertEqual(len(second_rows), len(first_rows))
        self.assertEqual(self.driver.text(summary, BOX_TEXT), "Number of log files: %d\n" % len(second_rows))
        self.driver.click(summary, OK)
        self.assertTrue(self.driver.wait_gone(summary))
        self.driver.click(collection, ARCHIVE)

        box = self.find(SEND, BOX_TEXT)
        self.assertEqual(self.driver.text(box, BOX_TEXT),
                         "Configuration file does not specify the recipient's email address.")
        self.screenshot(box, "no-recipient")
        self.driver.click(box, OK)
        send = self.find(SEND, REFERENCE)
        for control in (REFERENCE, COMPANY, CONTACT, TELEPHONE):
            self.driver.set_text(send, control, "x")
        self.driver.click(send, OK)
        self.assertTrue(self.driver.wait_until(lambda: len(self.mails()) == 1))
        recipient = self.mails()[0]["message"]["recipients"][0]
        self.assertEqual((recipient["name"], recipient["address"]), ("", ""))
        self.driver.key(send, "escape")
        self.assertEqual(self.exit_code(process), 0)

    def test_stop_during_a_slow_command_ends_the_run_and_the_summary_says_so(self):
        process = self.start(SLOW_CONFIG, slow_command=True)
        welcome = self.find(WELCOME, 1023)
        arrow = self.driver.cursor(welcome, 1023)
        self.driver.click(welcome, OK)
        collection = self.find(COLLECTION, LIST)
        slow = self.wait_for_slow_command()
        self.assertEqual(self.driver.text(collection, STATUS), "Collecting system information ...")
        self.assertEqual([self.driver.enabled(collection, c) for c in (BACK, STOP, ARCHIVE)], [False, True, False])
        # Stop has the keyboard focus, and the pointer says that the run goes on.
        self.assertEqual(self.driver.focus(collection), STOP)
        self.assertNotEqual(self.driver.cursor(collection, STATUS, unwanted=arrow), arrow)
        self.screenshot(collection, "collection-running")

        # The space bar presses the button with the focus.
        self.driver.key(collection, "space")
        self.assertTrue(self.driver.wait_until(lambda: not self.driver.enabled(collection, STOP), timeout=10))
        summary = self.find(SUMMARY, BOX_TEXT, timeout=STOPPED_WITHIN)
        self.screenshot(summary, "collection-stopped")
        # The stopped run's archive holds its log and configuration; the summary counts its entries.
        entries = archive_entries(self.output_archive())
        self.assertIn("zeplog.xml", entries)
        self.assertIn("zepconfig.xml", entries)
        self.assertEqual(self.driver.text(summary, BOX_TEXT),
                         "You have stopped the ZEP data-collection. \n\nNumber of log files: %d\n" % len(entries))
        self.assertFalse(self.driver.running(slow))
        # The status line and the progress bar say that the run was stopped; the task of the slow
        # command still counts, the one after it never ran.
        self.assertEqual(self.driver.text(collection, STATUS), "Stopped: the collection was not completed.")
        self.assertEqual(self.driver.progress(collection, PROGRESS), (2, 3))
        self.assertEqual([self.driver.enabled(collection, c) for c in (BACK, STOP, ARCHIVE)], [True, False, True])
        self.driver.click(summary, OK)
        self.assertTrue(self.driver.wait_gone(summary))
        self.assertEqual(self.driver.focus(collection), ARCHIVE)
        self.assertEqual(self.driver.cursor(collection, STATUS, wanted=arrow), arrow)
        self.driver.close(collection)
        self.assertEqual(self.exit_code(process), 0)

    def test_leaving_during_a_run_stops_it_and_ends_once_the_worker_has_ended(self):
        for leave in ("escape", "close box"):
            with self.subTest(leave=leave):
                if os.path.exists(self.slow_marker):
                    os.remove(self.slow_marker)
                process = self.start(SLOW_CONFIG, slow_command=True)
                welcome = self.find(WELCOME, 1023)
                self.driver.click(welcome, OK)
                collection = self.find(COLLECTION, LIST)
                slow = self.wait_for_slow_command()
                if leave == "escape":
                    self.driver.key(collection, "escape")
                else:
                    self.driver.close(collection)
                # The window says what it waits for until the worker has ended, then the program
                # ends. The command in progress is ended at once, so the window may already be gone.
                views = []

                def stopping_or_gone():
                    views.append(self.stopping_view(collection))
                    return views[-1] is None or views[-1][0] == "Stopping the collection ..."

                self.assertTrue(self.driver.wait_until(stopping_or_gone, timeout=10))
                if views[-1] is not None:
                    self.assertEqual(views[-1][1], [False, False, False])
                self.assertEqual(self.exit_code(process, timeout=STOPPED_WITHIN), 0)
                self.assertFalse(self.driver.running(slow))
                self.assertIsNone(self.driver.find(SUMMARY, BOX_TEXT, timeout=0))
                # Left in the middle of its run, the archive holds the run's log and configuration.
                entries = archive_entries(self.output_archive())
                self.assertIn("zeplog.xml", entries)
                self.assertIn("zepconfig.xml", entries)
                shutil.rmtree(self.output)

    def test_set_up_failures_say_what_went_wrong_with_the_error_icon_and_end_with_code_1(self):
        cases = [
            ("no default section", zeptest.NO_DEFAULT_SECTIONS,
             r" - The configuration offers no \"sysinfo\" or \"corvan\" section to collect\.$"),
            ("broken file", BROKEN_CONFIG, r"^Line 3, column \d+: .+\\zepconfig\.xml - Error reading end tag\.$"),
            ("sections without tasks", NO_TASKS_CONFIG, r" - The selected sections of the configuration hold no tasks\.$"),
        ]
        for name, config, text in cases:
            with self.subTest(name):
                process = self.start(config)
                if config is NO_TASKS_CONFIG:
                    self.driver.click(self.find(WELCOME, 1023), OK)
                box = self.find(SEND, BOX_TEXT)
                self.assertRegex(self.driver.text(box, BOX_TEXT), text)
                self.assertIn("zepconfig.xml", self.driver.text(box, BOX_TEXT))
                self.assertTrue(self.driver.state(box, BOX_ICON)[1], "no icon")
                self.screenshot(box, "set-up-failure-" + name.replace(" ", "-"))
                self.driver.click(box, OK)
                self.assertEqual(self.exit_code(process), 1)

    def test_mail_cancelled_refused_and_without_archive_after_a_run_left_by_keyboard(self):
        process = self.start(CONFIG)
        welcome = self.find(WELCOME, 1023)
        arrow = self.driver.cursor(welcome, 1023)
        self.driver.alt(welcome, "c")
        collection = self.find(COLLECTION, LIST)
        summary = self.find(SUMMARY, BOX_TEXT, timeout=180)
        self.driver.click(summary, OK)
        self.assertTrue(self.driver.wait_gone(summary))
        # After the run the focus is on the next step, and each button has its accelerator.
        self.assertEqual(self.driver.focus(collection), ARCHIVE)
        self.assertEqual(self.driver.cursor(collection, STATUS, wanted=arrow), arrow)
        self.driver.alt(collection, "a")
        send = self.find(SEND, REFERENCE)
        # The log and the configuration were archived when the run ended, and only then.
        host_archive = self.output_archive()
        with zipfile.ZipFile(host_archive) as z:
            names = [basename(n.replace("/", "\\")) for n in z.namelist()]
        self.assertEqual((names.count("zeplog.xml"), names.count("zepconfig.xml")), (1, 1), names)

        # A field label's accelerator moves the focus to its field.
        for letter, field in (("o", COMPANY), ("t", TELEPHONE), ("r", REFERENCE), ("n", CONTACT)):
            self.driver.alt(send, letter)
            self.assertTrue(self.driver.wait_until(lambda: self.driver.focus(send) == field, timeout=10), letter)
        for control in (REFERENCE, COMPANY, CONTACT, TELEPHONE):
            self.driver.set_text(send, control, "x")

        # The user's Cancel in the mail program: back to the dialog without a box.
        with open(self.mail_answer, "w") as f:
            f.write("1")
        self.driver.click(send, OK)
        self.assertTrue(self.driver.wait_until(lambda: len(self.mails()) == 1))
        self.assertIsNone(self.driver.find(SEND, BOX_TEXT, timeout=3))

        # A failure of Simple MAPI: its own text, not the system's for the same number.
        with open(self.mail_answer, "w") as f:
            f.write("11")
        self.driver.click(send, OK)
        box = self.assert_box("Automatic submission of logs and samples failed with error code 11 (Simple MAPI: "
                              "attachment not found).\nPlease contact Corvan Support to discuss alternative ways "
                              "to submit your results.", True)
        self.screenshot(box, "send-mapi-failure")
        self.driver.click(box, OK)
        self.assertTrue(self.driver.wait_gone(box))
        self.assertEqual(len(self.mails()), 2)

        # A missing archive is named with its path; no mail is started.
        archive = self.mails()[0]["message"]["files"][0]["pathName"]
        os.rename(host_archive, host_archive + ".away")
        self.driver.click(send, OK)
        box = self.assert_box("The logs archive is missing. It was expected at:\n%s\nNo mail has been started."
                              % archive, True)
        self.screenshot(box, "send-archive-missing")
        self.driver.click(box, OK)
        self.assertTrue(self.driver.wait_gone(box))
        self.assertEqual(len(self.mails()), 2)
        self.driver.click(send, EXIT)
        self.assertEqual(self.exit_code(process), 0)


class ZepguiFullDriveTest(GuiTestCase):
    """The temporary folder, and with it the log folder, on a drive that is full: a small tmpfs
    mounted by the test and linked as a drive letter of the prefix. Needs root for the mount:
    fails, not skips, without."""

    def setUp(self):
        super().setUp()
        self.mount = tempfile.mkdtemp(prefix="zep-gui-tmpfs-")
        self.addCleanup(os.rmdir, self.mount)
        result = command(["mount", "-t", "tmpfs", "-o", "size=" + SMALL_DRIVE, "tmpfs", self.mount])
        self.assertEqual(result.returncode, 0, "cannot mount a tmpfs (the test needs root): " +
                         result.stdout.decode(errors="replace"))
        self.addCleanup(lambda: command(["umount", self.mount]).returncode == 0 or command(["umount", "-l", self.mount]))
        dosdevices = os.path.join(guitest.PREFIX, "dosdevices")
        free = [d for d in "rstuvwxy" if not os.path.lexists(os.path.join(dosdevices, d + ":"))]
        self.assertTrue(free, "no free drive letter in the prefix")
        self.drive = free[0].upper() + ":"
        link = os.path.join(dosdevices, free[0] + ":")
        os.symlink(self.mount, link)
        self.addCleanup(os.unlink, link)
        zeptest.fill(self.mount)
        # Wine takes the temporary folder from the user's environment in the registry.
        self.addCleanup(self.set_temp, guitest.reg_query(self.display, "HKCU\\Environment", "TEMP"))
        self.set_temp(self.drive + "\\")

    def set_temp(self, folder):
        for name in ("TEMP", "TMP"):
            guitest.reg_add(self.display, "HKCU\\Environment", ["/v", name, "/d", folder])

    def test_failed_run_normal_cursor_stop_disabled_cancel_ends_with_code_1(self):
        process = self.start(QUICK_CONFIG)
        welcome = self.find(WELCOME, 1023)
        arrow = self.driver.cursor(welcome, 1023)
        self.driver.click(welcome, OK)
        collection = self.find(COLLECTION, LIST)
        box = self.find(SEND, BOX_TEXT)
        self.assertNotEqual(self.driver.text(box, BOX_TEXT), "")
        self.screenshot(box, "collection-failed")
        self.driver.click(box, OK)
        self.assertTrue(self.driver.wait_gone(box))
        # The failed state: nothing to stop, go back to or send; the pointer is the normal one.
        self.assertEqual([self.driver.enabled(collection, c) for c in (BACK, STOP, ARCHIVE)], [False, False, False])
        self.assertEqual(self.driver.cursor(collection, STATUS, wanted=arrow), arrow)
        self.assertEqual(self.driver.ask("click %s %d" % (collection, ARCHIVE))[0], "disabled")
        # Enter does not end the dialog.
        self.driver.key(collection, "enter")
        self.assertFalse(self.driver.wait_gone(collection, timeout=2))
        # Cancel leaves, and the exit code says the run failed.
        self.driver.key(collection, "escape")
        self.assertEqual(self.exit_code(process), 1)


class ZepguiFewColoursTest(GuiTestCase):
    """A display of 256 colours shows the banner of plain system colours."""
    DEPTH = 8

    def test_banner_of_few_colours(self):
        process = self.start(QUICK_CONFIG)
        welcome = self.find(WELCOME, 1023)
        self.assertEqual(self.driver.state(welcome, 1022), (True, True))
        self.assertFalse(self.driver.state(welcome, 1021)[1])
        self.screenshot(welcome, "welcome-256-colours")
        self.driver.click(welcome, CANCEL)
        self.assertEqual(self.exit_code(process), 0)


class ZepguiHighDpiTest(GuiTestCase):
    """Displays scaled to 150 % and 200 %: the dialogs grow with their font, and the banner with them."""
    DESKTOP = "HKCU\\Control Panel\\Desktop"
    SCREEN = "2048x1536"  # room for the dialogs at 200 %

    def set_dpi(self, dpi):
        guitest.reg_add(self.display, self.DESKTOP, ["/v", "LogPixels", "/t", "REG_DWORD", "/d", str(dpi)])

    def test_banner_scaled_with_the_dialog(self):
        self.addCleanup(self.set_dpi, 96)
        for dpi in (144, 192):
            with self.subTest(dpi=dpi):
                self.set_dpi(dpi)
                process = self.start(QUICK_CONFIG)
                welcome = self.find(WELCOME, 1023)
                # Wider than the picture itself: left unscaled, it would leave bands beside it.
                self.assertGreater(self.driver.rect(welcome, 1021)[2], 500)
                self.assert_banner_fitted(welcome, "welcome-%d-dpi" % dpi)
                self.driver.click(welcome, CANCEL)
                self.assertEqual(self.exit_code(process), 0)


if __name__ == "__main__":
    unittest.main()
