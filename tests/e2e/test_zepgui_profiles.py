"""zepgui.exe in user profiles whose names are not plain ASCII, under Wine in code pages 1252, 1251
and 932: the temporary folder, and with it the engine's output folder, lies in the profile
(C:\\users\\<name>\\Temp). The mail that reaches the recording mail library names an attachment
whose path opens and carries the contact's name exactly, through MAPISendMailW; where the library
has only the 8-bit MAPISendMail, the texts go in the ANSI code page and the attachment, where that
cannot hold its path, by its short name. "Locate archive" opens Explorer on the output folder."""
import os
import shutil
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import guitest  # noqa: E402
import zeptest  # noqa: E402
from test_zepgui import ARCHIVE, COMPANY, CONTACT, EXIT, OK, REFERENCE, SEND, TELEPHONE, GuiTestCase  # noqa: E402

CONFIG = """<?xml version="1.0"?>
<DiagConfig version="gui-profiles" email="support@corvan.example">
  <Section option="sysinfo"><OS/></Section>
</DiagConfig>
"""


class ProfilesTestCase(GuiTestCase):
    """Runs in a prefix of its own whose programs take the code page from LOCALE."""
    PREFIX = guitest.PREFIX
    LOCALE = None
    CODEC = "cp1252"

    @classmethod
    def setUpClass(cls):
        cls.saved_prefix = (guitest.PREFIX, guitest.LOCALE)
        guitest.use_prefix(cls.PREFIX, cls.LOCALE)
        super().setUpClass()
        cls.saved_temp = guitest.reg_query(cls.display, "HKCU\\Environment", "TEMP")

    @classmethod
    def tearDownClass(cls):
        cls.set_temp(cls.saved_temp)
        guitest.install_mail_provider(guitest.MAIL_PROVIDER)
        super().tearDownClass()
        guitest.use_prefix(*cls.saved_prefix)

    @classmethod
    def set_temp(cls, folder):
        # Wine takes the temporary folder from the user's environment in the registry.
        for name in ("TEMP", "TMP"):
            guitest.reg_add(cls.display, "HKCU\\Environment", ["/v", name, "/d", folder])

    def fits(self, text):
        try:
            text.encode(self.CODEC)
            return True
        except UnicodeEncodeError:
            return False

    def send_in_profile(self, profile, library):
        """A run in the profile, its mail handed to that library; the mail, the archive's expected
        path, the send dialog and the program."""
        temp = "C:\\users\\%s\\Temp" % profile
        shutil.rmtree(guitest.host_path(temp + "\\zep"), ignore_errors=True)
        os.makedirs(guitest.host_path(temp), exist_ok=True)
        self.addCleanup(shutil.rmtree, guitest.host_path("C:\\users\\%s" % profile), True)
        self.set_temp(temp)
        guitest.install_mail_provider(library)
        process = self.start(CONFIG)
        collection, summary = self.run_to_summary()
        self.driver.click(summary, OK)
        self.assertTrue(self.driver.wait_gone(summary))
        self.driver.click(collection, ARCHIVE)
        send = self.find(SEND, REFERENCE)
        for control, text in ((REFERENCE, "4711"), (COMPANY, profile + " & Co"), (CONTACT, profile), (TELEPHONE, "1")):
            self.driver.set_text(send, control, text)
        self.driver.click(send, OK)
        self.assertTrue(self.driver.wait_until(lambda: len(self.mails()) == 1))
        archive = temp + "\\zep\\" + os.path.basename(zeptest.archive_in(guitest.host_path(temp + "\\zep")))
        return self.mails()[0], archive, send, process

    def check_profile(self, profile):
        # The Unicode hand-over: every text as it is.
        mail, archive, send, process = self.send_in_profile(profile, guitest.MAIL_PROVIDER)
        attachment = mail["message"]["files"][0]
        self.assertEqual((attachment["pathName"], attachment["opens"]), (archive, True))
        self.assertEqual(mail["message"]["noteText"],
                         "Company Name: %s & Co\nContact Name: %s\nContact Telephone: 1\n" % (profile, profile))
        self.assertEqual(mail["function"], "MAPISendMailW")

        self.assert_explorer_opens(send)
        self.driver.click(send, EXIT)
        self.assertEqual(self.exit_code(process), 0)
        os.remove(self.mail_record)

        # The 8-bit hand-over: the texts in the ANSI code page, the attachment by a path that opens.
        mail, archive, send, process = self.send_in_profile(profile, guitest.MAIL_PROVIDER_8_BIT)
        attachment = mail["message"]["files"][0]
        self.assertTrue(attachment["opens"], attachment)
        self.assertEqual(mail["function"], "MAPISendMail")
        if self.fits(archive):
            self.assertEqual(attachment["pathName"], archive)
        else:
            # By its short name: no character the code page lacks, none lost to a question mark.
            self.assertNotEqual(attachment["pathName"], archive)
            self.assertNotIn("?", attachment["pathName"])
        if self.fits(profile):
            self.assertIn("Contact Name: %s\n" % profile, mail["message"]["noteText"])
        self.driver.click(send, EXIT)
        self.assertEqual(self.exit_code(process), 0)


class ProfilesWithCodePage1252(ProfilesTestCase):
    def test_a_name_the_code_page_holds(self):
        self.check_profile("Zo\u00eb")

    def test_a_name_outside_the_code_page(self):
        self.check_profile("\u042f\u0440\u043e\u0441\u043b\u0430\u0432")


class ProfilesWithCodePage1251(ProfilesTestCase):
    PREFIX = os.path.join(zeptest.SOURCE, "build", "wineprefix-gui-1251")
    LOCALE = "ru_RU.UTF-8"
    CODEC = "cp1251"

    def test_a_name_outside_the_code_page(self):
        self.check_profile("Zo\u00eb \u0141ukasz")


class ProfilesWithCodePage932(ProfilesTestCase):
    PREFIX = os.path.join(zeptest.SOURCE, "build", "wineprefix-gui-932")
    LOCALE = "ja_JP.UTF-8"
    CODEC = "cp932"

    def test_a_name_the_code_page_holds(self):
        self.check_profile("\u30bd\u8868")


if __name__ == "__main__":
    unittest.main()
