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
OK, CANCEL = 1, 2
WELCOME, ABOUT, COLLECTION, SEND = "Zepscope " + zeptest.VERSION, "About Zepscope", "Zepscope - Collection", "Zepscope"
SUMMARY = "ZEP Results Summary"
LIST, BACK, STOP, ARCHIVE, PROGRESS, STATUS = 1001, 1002, 1003, 1004, 1008, 1009
REFERENCE, COMPANY, CONTACT, TELEPHONE, INFORMATION, EXIT, LOCATE = 1011, 1012, 1013, 1014, 1017, 1018, 1019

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
# No recipient; "ipconfig" is the slow stand-in of the install folder.
SLOW_CONFIG = zeptest.SLOW_CONFIG
QUICK_CONFIG = """<?xml version="1.0"?>
<DiagConfig version="gui-quick">
  <Section option="sysinfo"><OS/></Section>
</DiagConfig>
"""


def basename(windows_path):
    return windows_path.split("\\")[-1]


class GuiTestCase(unittest.TestCase):
    """One display and one Wine session for the tests of a class; the program's folder, the mail
    and browser records and the engine's output folder fresh for each test."""
    DEPTH = 24  # bits per pixel of the display

    @classmethod
    def setUpClass(cls):
        cls.display = guitest.Display(cls.DEPTH)
        try:
            guitest.prepare_prefix(cls.display)
            cls.driver = guitest.Driver(cls.display)
        except Exception:
            guitest.stop_wine()
            cls.display.stop()
            raise
        temp = subprocess.run([zeptest.WINE, "cmd", "/c", "echo", "%TEMP%"], env=guitest.wine_env(cls.display),
                              stdout=subprocess.PIPE, text=True, check=True).stdout.strip()
        cls.output = guitest.host_path(temp + "\\zep")
        # The browser: a program that records the address it is asked to open.
        guitest.reg_add(cls.display, "HKCR\\https\\shell\\open\\command",
                        ["/ve", "/d", '"%s" "%%1"' % zeptest.windows_path(os.path.join(zeptest.BIN,
                                                                                      "runner_record.exe"))])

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

    def start(self, config, slow_ipconfig=False):
        folder = zeptest.install_dir(files=("zep.dll", "qzip.dll", "zepgui.exe"), config=config)
        self.addCleanup(shutil.rmtree, folder, True)
        if slow_ipconfig:
            shutil.copy(os.path.join(zeptest.BIN, "slow_command.exe"), os.path.join(folder, "ipconfig.exe"))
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
        self.screenshot(welcome, "welcome")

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
        self.assertEqual(self.driver.text(summary, BOX_TEXT), "Number of log files: %d\n" % len(rows))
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
            "session": 0, "uiParam": 0, "flags": 9, "reserved": 0,
            "message": {
                "reserved": 0, "subject": "[#4711-2]",
                "noteText": "Company Name: Acme Ltd\nContact Name: Ann Smith\nContact Telephone:   \n",
                "messageType": None, "dateReceived": None, "conversationId": None, "flags": 0, "originator": None,
                "recipients": [{"reserved": 0, "class": 1, "name": "support@corvan.example",
                                "address": "support@corvan.example", "entryIdSize": 0, "entryId": None}],
                "files": [{"reserved": 0, "flags": 0, "position": 0xFFFFFFFF, "pathName": archive, "fileName": None,
                           "fileType": None}],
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

        # The file manager opens on the engine's output folder.
        self.driver.click(send, LOCATE)
        explorer = self.find("zep", 0)
        self.driver.close(explorer)
        self.assertTrue(self.driver.wait_gone(explorer))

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
        process = self.start(SLOW_CONFIG, slow_ipconfig=True)
        welcome = self.find(WELCOME, 1023)
        self.driver.click(welcome, OK)
        collection = self.find(COLLECTION, LIST)
        slow = self.wait_for_slow_command()
        self.assertEqual(self.driver.text(collection, STATUS), "Collecting system information ...")
        self.assertEqual([self.driver.enabled(collection, c) for c in (BACK, STOP, ARCHIVE)], [False, True, False])
        # Enter does not end the collection.
        self.driver.key(collection, "enter")
        self.screenshot(collection, "collection-running")

        self.driver.click(collection, STOP)
        self.assertFalse(self.driver.enabled(collection, STOP))
        summary = self.find(SUMMARY, BOX_TEXT, timeout=STOPPED_WITHIN)
        self.screenshot(summary, "collection-stopped")
        rows = self.driver.rows(collection, LIST)
        self.assertEqual(self.driver.text(summary, BOX_TEXT),
                         "You have stopped the ZEP data-collection. \n\nNumber of log files: %d\n" % len(rows))
        self.assertFalse(self.driver.running(slow))
        # The status line and the progress bar keep their last values.
        self.assertEqual(self.driver.text(collection, STATUS), "Collecting system information ...")
        # The task of the slow command still counts; the one after it never ran.
        self.assertEqual(self.driver.progress(collection, PROGRESS), (2, 3))
        self.assertEqual([self.driver.enabled(collection, c) for c in (BACK, STOP, ARCHIVE)], [True, False, True])
        self.driver.click(summary, OK)
        self.assertTrue(self.driver.wait_gone(summary))
        self.driver.close(collection)
        self.assertEqual(self.exit_code(process), 0)

    def test_leaving_during_a_run_stops_it_and_ends_once_the_worker_has_ended(self):
        for leave in ("escape", "close box"):
            with self.subTest(leave=leave):
                if os.path.exists(self.slow_marker):
                    os.remove(self.slow_marker)
                process = self.start(SLOW_CONFIG, slow_ipconfig=True)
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

    def test_configuration_without_default_sections_ends_with_the_engines_text_and_code_1(self):
        cases = [
            (zeptest.NO_DEFAULT_SECTIONS, ""),
            ("<DiagConfig><Section option=", None),  # broken: the parser's explanation
        ]
        for config, text in cases:
            with self.subTest(config=config):
                process = self.start(config)
                box = self.find(SEND, BOX_TEXT)
                if text is None:
                    self.assertNotEqual(self.driver.text(box, BOX_TEXT), "")
                else:
                    self.assertEqual(self.driver.text(box, BOX_TEXT), text)
                    self.screenshot(box, "no-default-sections")
                self.driver.click(box, OK)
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


if __name__ == "__main__":
    unittest.main()
