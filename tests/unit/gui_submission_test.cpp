/*
 * Checks the pure helpers behind submitting results: validating the contact fields, composing the
 * mail, formatting sizes, the texts for failed or missing submissions, the Explorer command line,
 * and the support page address. None of them is given a real mail program or file to work on.
 */
#include "gui/submission.h"

#include <gtest/gtest.h>

#include "gui/messages.h"

using namespace zepgui;

// validationErrors adds one line per empty field, each ending in a newline, in the order
// reference, company, contact, telephone.
TEST(GuiSubmissionTest, EachEmptyFieldAddsItsLineInFieldOrder) {
    struct Case {
        ContactDetails details;
        std::string errors;
    } cases[] = {
        {{"", "", "", ""},
         "Invalid reference number\nInvalid company name\nInvalid contact name\nInvalid telephone number\n"},
        {{"1234", "", "Ann", ""}, "Invalid company name\nInvalid telephone number\n"},
        {{"", "Acme", "Ann", "555"}, "Invalid reference number\n"},
        // One character of any kind fills a field, blanks included.
        {{" ", "  ", "\t", "0"}, ""},
    };
    // The reference number is streamed on failure to identify the case.
    for (const Case& c : cases) EXPECT_EQ(validationErrors(c.details), c.errors) << c.details.referenceNumber;
}

// The reference number goes into the subject in square brackets after a '#'. The other three
// fields go into the body as labelled lines, and the recipient and attachment path pass through
// unchanged.
TEST(GuiSubmissionTest, MailCarriesTheReferenceInTheSubjectAndTheContactInTheBody) {
    const gui::MailMessage mail = composeMail({"4711-2", "Acme Ltd", "Ann Smith", "+44 20 7946 0000"},
                                              "support@corvan.example", "C:\\Temp\\zep\\PC042_zeplog.zip");
    EXPECT_EQ(mail.recipient, "support@corvan.example");
    EXPECT_EQ(mail.subject, "[#4711-2]");
    EXPECT_EQ(mail.body, "Company Name: Acme Ltd\nContact Name: Ann Smith\nContact Telephone: +44 20 7946 0000\n");
    EXPECT_EQ(mail.attachmentPath, "C:\\Temp\\zep\\PC042_zeplog.zip");

    // No recipient in the configuration: the mail program lets the user fill it in.
    EXPECT_EQ(composeMail({"1", "c", "n", "t"}, "", "a.zip").recipient, "");
}

// Sizes are truncated, not rounded: 1536 bytes is "1 Kb", and INT64_MAX / 2^40 is 8388607.99...,
// so it shows "8388607 Tb". Tb is the largest unit, so 2^50 shows as "1024 Tb". Values below 1024
// bytes, negatives included, stay in bytes.
TEST(GuiSubmissionTest, SizeTextUsesTheLargestUnitDividingWholeKilobytes) {
    struct Case {
        int64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0 b"},
        {1023, "1023 b"},
        {1024, "1 Kb"},
        {1536, "1 Kb"},
        {kMailSizeLimit, "20 Mb"},
        {kMailSizeLimit + 1, "20 Mb"},
        {int64_t{1} << 30, "1 Gb"},
        {int64_t{1} << 50, "1024 Tb"},
        {INT64_MAX, "8388607 Tb"},
        {-5, "-5 b"},
        {-5000, "-5000 b"},
    };
    for (const Case& c : cases) EXPECT_EQ(formatSize(c.bytes), c.text) << c.bytes;

    // formatSize feeds the ArchiveTooLarge message, so one byte over the limit still reads as "20
    // Mb".
    EXPECT_EQ(formatMessage(MessageId::ArchiveTooLarge, {formatSize(kMailSizeLimit + 1)}),
              "The Zepscope has produced a 20 Mb archive. An archive of this size must be uploaded via our "
              "website.\nClick OK to open a browser on the support query webpage.");
}

// Expects a text only for real failures. Refused results name the Simple MAPI code, and an
// unlisted code such as 7 falls back to "unknown failure".
TEST(GuiSubmissionTest, FailedHandOverNamesTheCodeAndTheCause) {
    const std::string head = "Automatic submission of logs and samples failed with error code ";
    const std::string tail = ").\nPlease contact Corvan Support to discuss alternative ways to submit your results.";
    struct Case {
        gui::MailResult result;
        std::string text;
    } cases[] = {
        {{gui::MailFailure::LibraryNotLoaded, 126}, head + "126 (Unable to load mapi.dll." + tail},
        {{gui::MailFailure::NoSendFunction, 127}, head + "127 (Unable to load MAPISendMail." + tail},
        {{gui::MailFailure::NoMemory, 8}, head + "8 (Unable to allocate memory for file structures." + tail},
        // Simple MAPI's own codes, not the system's errors of the same numbers.
        {{gui::MailFailure::Refused, 2}, head + "2 (Simple MAPI: general failure" + tail},
        {{gui::MailFailure::Refused, 3}, head + "3 (Simple MAPI: login failure" + tail},
        {{gui::MailFailure::Refused, 10}, head + "10 (Simple MAPI: too many recipients" + tail},
        {{gui::MailFailure::Refused, 11}, head + "11 (Simple MAPI: attachment not found" + tail},
        {{gui::MailFailure::Refused, 28}, head + "28 (Simple MAPI: attachment too large" + tail},
        {{gui::MailFailure::Refused, 7}, head + "7 (Simple MAPI: unknown failure" + tail},
        {{gui::MailFailure::Refused, 0x80004005u}, head + "-2147467259 (Simple MAPI: unknown failure" + tail},
        // The user's own Cancel in the mail program is no failure.
        {{gui::MailFailure::Refused, kMapiUserAbort}, ""},
        {{gui::MailFailure::None, 0}, ""},
    };
    // The numeric code is streamed on failure to identify the case.
    for (const Case& c : cases) EXPECT_EQ(mailFailureText(c.result), c.text) << c.result.code;
}

// Expects the full path on its own line between the two sentences.
TEST(GuiSubmissionTest, MissingArchiveNamesItsPath) {
    EXPECT_EQ(missingArchiveText("C:\\Temp\\zep\\PC042_20121003_141502_zeplog.zip"),
              "The logs archive is missing. It was expected at:\nC:\\Temp\\zep\\PC042_20121003_141502_zeplog.zip\n"
              "No mail has been started.");
}

// Expects "zep" to be appended with one backslash, whether or not the temporary folder already
// ends in one, and the path to be quoted so that spaces survive.
TEST(GuiSubmissionTest, ExplorerOpensTheZepFolderOfTheTemporaryFolder) {
    struct Case {
        const char* temp;
        const char* commandLine;
    } cases[] = {
        {"C:\\Users\\ann\\AppData\\Local\\Temp\\", "explorer.exe \"C:\\Users\\ann\\AppData\\Local\\Temp\\zep\""},
        {"C:\\Temp", "explorer.exe \"C:\\Temp\\zep\""},
        {"D:\\My Temp\\", "explorer.exe \"D:\\My Temp\\zep\""},
    };
    for (const Case& c : cases) EXPECT_EQ(explorerCommandLine(c.temp), c.commandLine) << c.temp;
}

// Only the page's shape is checked, since the host is configured: an https scheme, a non-empty
// host, and the 15-character "/support/query/" ending.
TEST(GuiSubmissionTest, SupportPageIsTheQueryPageOfTheConfiguredHost) {
    const std::string page = supportQueryPage();
    EXPECT_EQ(page.rfind("https://", 0), 0u) << page;
    EXPECT_EQ(page.substr(page.size() - 15), "/support/query/") << page;
    EXPECT_GT(page.size(), std::string("https:///support/query/").size()) << page;
}
