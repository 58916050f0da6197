// Names under which qzip stores files: the rules as a table.
#include "qzip/entry_name.h"
#include "support/sim_test.h"

namespace {

class QzipEntryNameTest : public SimTest {};

TEST_F(QzipEntryNameTest, NamesAreRelativeWithSlashesAndWithoutDotComponents) {
    struct Case {
        const char* path;
        const char* name;
    };
    const Case cases[] = {
        {"C:\\Temp\\zep\\zeplog.xml", "Temp/zep/zeplog.xml"},
        {"c:/Temp/zep/zeplog.xml", "Temp/zep/zeplog.xml"},
        {"\\\\srv\\share\\logs\\a.log", "logs/a.log"},
        {"//srv/share/logs/a.log", "logs/a.log"},
        {"\\\\?\\C:\\Temp\\a.log", "Temp/a.log"},
        {"\\\\?\\UNC\\srv\\share\\a.log", "a.log"},
        {"\\Temp\\a.log", "Temp/a.log"},
        {"C:\\\\Temp\\\\\\a.log", "Temp/a.log"},
        {"C:\\Temp\\.\\zep\\..\\a.log", "Temp/a.log"},
        {"C:\\..\\..\\a.log", "a.log"},
        {"C:\\Temp\\..\\..\\Windows\\win.ini", "Windows/win.ini"},
        {"a\\.hidden", "a/.hidden"},
        {"C:\\", ""},
        {"\\\\srv\\share", ""},
    };
    for (const auto& c : cases) {
        const qzip::EntryName n = qzip::entryName(c.path);
        EXPECT_EQ(n.name, c.name) << c.path;
        EXPECT_FALSE(n.utf8) << c.path;
    }
}

TEST_F(QzipEntryNameTest, NamesOutsideAsciiAreConvertedToUtf8) {
    // A path that is not UTF-8 is text in the code page; in 1252 0xE9 is e with acute accent, 0xFC
    // u with diaeresis.
    const qzip::EntryName n = qzip::entryName("C:\\Logs\\caf\xE9 \xFC.txt");
    EXPECT_EQ(n.name, "Logs/caf\xC3\xA9 \xC3\xBC.txt");
    EXPECT_TRUE(n.utf8);
}

TEST_F(QzipEntryNameTest, Utf8NamesAreStoredExactly) {
    struct Case {
        const char* path;
        const char* name;
    };
    // Cyrillic, Japanese, a character outside the Basic Multilingual Plane, a combining mark.
    const Case cases[] = {
        {"C:\\p\\\xD0\x9F\xD1\x80\\\xE6\x97\xA5.txt", "p/\xD0\x9F\xD1\x80/\xE6\x97\xA5.txt"},
        {"C:\\emoji_\xF0\x9F\x98\x80\\caf\xC3\xA9", "emoji_\xF0\x9F\x98\x80/caf\xC3\xA9"},
        {"C:\\e\xCC\x81.log", "e\xCC\x81.log"},
    };
    for (const auto& c : cases) {
        const qzip::EntryName n = qzip::entryName(c.path);
        EXPECT_EQ(n.name, c.name) << c.path;
        EXPECT_TRUE(n.utf8) << c.path;
        EXPECT_FALSE(n.replaced) << c.path;
    }
}

// A Windows name may hold a surrogate without its partner (carried inside the engine as its own
// three-byte sequence); no well-formed UTF-8 holds one, and an entry name marked as UTF-8 with
// one makes readers refuse the whole archive. It becomes U+FFFD.
TEST_F(QzipEntryNameTest, UnpairedSurrogatesAreReplaced) {
    struct Case {
        const char* path;
        const char* name;
    };
    const Case cases[] = {
        {"C:\\Logs\\a\xED\xA0\x80" "b.log", "Logs/a\xEF\xBF\xBD" "b.log"},  // high alone
        {"C:\\Logs\\\xED\xB0\x80.log", "Logs/\xEF\xBF\xBD.log"},                // low alone
        {"C:\\\xED\xB0\x80\xED\xA0\x80\\x", "\xEF\xBF\xBD\xEF\xBF\xBD/x"},  // low, then high
    };
    for (const auto& c : cases) {
        const qzip::EntryName n = qzip::entryName(c.path);
        EXPECT_EQ(n.name, c.name) << c.path;
        EXPECT_TRUE(n.utf8) << c.path;
        EXPECT_TRUE(n.replaced) << c.path;
    }
    const qzip::EntryName given = qzip::givenEntryName("Logs/a\xED\xA0\x80");
    EXPECT_EQ(given.name, "Logs/a\xEF\xBF\xBD");
    EXPECT_TRUE(given.utf8 && given.replaced);
}

TEST_F(QzipEntryNameTest, DoubleByteTrailBytesAreNotSeparators) {
    // In code page 932 the trail byte of 0x95 0x5C is a backslash value.
    sim.system.codePage = 932;
    sim.system.dbcsLeadBytes = {0x95};
    const qzip::EntryName n = qzip::entryName("C:\\Logs\\\x95\\x.txt");
    EXPECT_TRUE(n.utf8);
    EXPECT_EQ(n.name.substr(0, 5), "Logs/");
    EXPECT_EQ(n.name.find('/', 5), std::string::npos) << n.name;
    EXPECT_EQ(n.name.substr(n.name.size() - 5), "x.txt");
}

}  // namespace
