/*
 * Tests the code that turns one file or folder into an XML element. It checks how tick counts
 * since 1601 (10^7 per second) become day-first UTC text, how the long-path prefix is added, and
 * how size, time and attribute fields come from a search entry. It also checks the digest of a
 * file's content and how describeFile joins these into a "File" or "Dir" element, with an optional
 * digest and version fields. The describeFile cases run on the simulated drive of SimTest, whose
 * core can be told to fail named system calls, so each failure path is forced and the attributes
 * left behind are checked.
 */
#include "engine/files/file_details.h"

#include <tinyxml.h>

#include <memory>
#include <vector>

#include "support/sim_test.h"
#include "support/xml_test.h"

using namespace zep;

namespace {

// Ticks are 100-nanosecond units, so one second is 10^7 of them; every time in these tests is
// built from whole seconds times this.
constexpr uint64_t kTicksPerSecond = 10000000;
constexpr uint64_t kUnixEpoch = 11644473600ull * kTicksPerSecond;  // 1970-01-01 as a FILETIME

// Attribute names in document order, so a test can check both which attributes were set and the
// order describeFile set them in.
std::vector<std::string> attributeNames(const TiXmlElement* e) {
    std::vector<std::string> names;
    for (const TiXmlAttribute* a = e->FirstAttribute(); a; a = a->Next()) names.push_back(a->Name());
    return names;
}

// Lays v out least significant byte first: 0x10000 becomes the bytes 00 00 01 00.
std::string little32(uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i) s += static_cast<char>(v >> (8 * i));
    return s;
}

// A fixed version part (VS_FIXEDFILEINFO) of the given length with file version a.b.c.d.
std::string fixedPart(uint32_t a, uint32_t b, uint32_t c, uint32_t d, size_t length = 52) {
    // The version goes in the third and fourth 32-bit words, major and minor packed high and low:
    // fixedPart(5, 3, 1, 2200) stores 5<<16|3 and then 1<<16|2200.
    std::string s = little32(0xFEEF04BD) + little32(0x10000) + little32(a << 16 | b) + little32(c << 16 | d);
    // Pads with zero bytes to the requested length, or cuts down to it; the case with 51 shows one
    // byte under the default 52 is rejected.
    s.resize(length, '\0');
    return s;
}

// A translation table of (language, code page) pairs.
std::string translations(std::initializer_list<std::pair<uint16_t, uint16_t>> pairs) {
    std::string s;
    // Each pair becomes four bytes, low byte first for both halves: {0x409, 0x4b0} gives 09 04 b0
    // 04.
    for (auto [language, codePage] : pairs) {
        s += static_cast<char>(language & 0xFF);
        s += static_cast<char>(language >> 8);
        s += static_cast<char>(codePage & 0xFF);
        s += static_cast<char>(codePage >> 8);
    }
    return s;
}

}  // namespace

// Day comes before month. Fractions of a second are truncated, not rounded: 9999999 extra ticks,
// just under a second, still print as :09.
TEST(FileTimeTest, FormatsUtcFieldsDayFirst) {
    struct Case {
        uint64_t fileTime;
        const char* text;
    } cases[] = {
        {kUnixEpoch + 1349273229ull * kTicksPerSecond, "03/10/2012 14:07:09"},
        {kUnixEpoch + 1349273229ull * kTicksPerSecond + 9999999, "03/10/2012 14:07:09"},  // fractions dropped
        {0, "01/01/1601 00:00:00"},
        {kUnixEpoch + 951782400ull * kTicksPerSecond, "29/02/2000 00:00:00"},
        {kUnixEpoch + 946684799ull * kTicksPerSecond, "31/12/1999 23:59:59"},
        {kUnixEpoch - kTicksPerSecond, "31/12/1969 23:59:59"},
    };
    // ASSERT stops the loop at the first case that gives no text, so the dereference below never
    // meets an empty result.
    for (const Case& c : cases) {
        auto text = formatFileTime(c.fileTime);
        ASSERT_TRUE(text) << c.text;
        EXPECT_EQ(*text, c.text);
    }
    // A tick count with the top bit set is out of the range the formatter accepts, and it returns
    // no text rather than a wrong date.
    EXPECT_FALSE(formatFileTime(uint64_t{1} << 63));
}

// The prefix is added to drive paths and also to relative ones. Anything starting with two
// backslashes is left as it is, which covers both network shares and names that already carry the
// prefix.
TEST(FileDetailsTest, LookupNameCarriesTheLongPathPrefixUnlessItStartsWithTwoBackslashes) {
    EXPECT_EQ(lookupName("E:\\Logs\\a.txt"), "\\\\?\\E:\\Logs\\a.txt");
    EXPECT_EQ(lookupName("\\\\server\\share\\a.txt"), "\\\\server\\share\\a.txt");
    EXPECT_EQ(lookupName("\\\\?\\C:\\x"), "\\\\?\\C:\\x");
    EXPECT_EQ(lookupName("relative\\x"), "\\\\?\\relative\\x");
}

// The size is split into low and high 32-bit halves, each printed unsigned: (1<<32)+5 gives "5"
// and "1", and 2147483649 prints in full rather than as a negative number. A high half of zero is
// left out. A directory has neither half, whatever its size field holds.
TEST(FileDetailsTest, SizesSplitIntoUnsignedHalvesAndDirectoriesHaveNone) {
    struct Case {
        uint64_t size;
        bool isFile;
        const char* low;
        const char* high;
    } cases[] = {
        {(uint64_t{1} << 32) + 5, true, "5", "1"},
        {2147483649u, true, "2147483649", "(none)"},
        {0xFFFFFFFFu, true, "4294967295", "(none)"},
        {0, true, "0", "(none)"},
        {4096, false, "(none)", "(none)"},
    };
    for (const Case& c : cases) {
        FindData entry;
        entry.size = c.size;
        // The attribute word takes 0x20 for a file and 0x10 for a directory, and is printed back
        // in hex with a 0x prefix.
        entry.attributes = c.isFile ? 0x20 : 0x10;
        entry.lastWriteTime = kUnixEpoch + 1349273229ull * kTicksPerSecond;
        TiXmlElement e("File");
        setDetailAttributes(&e, entry, c.isFile);
        EXPECT_EQ(attributeOf(&e, "SizeInBytes"), c.low) << c.size;
        EXPECT_EQ(attributeOf(&e, "SizeInBytesHigh"), c.high) << c.size;
        EXPECT_EQ(attributeOf(&e, "Attributes"), c.isFile ? "0x20" : "0x10");
        EXPECT_EQ(attributeOf(&e, "LastWriteTime"), "03/10/2012 14:07:09");
        // creationTime is left at zero here, and a zero time still prints as the first moment of
        // 1601 instead of being dropped.
        EXPECT_EQ(attributeOf(&e, "CreationTime"), "01/01/1601 00:00:00");
    }
}

class DescribeFileTest : public SimTest {};

TEST_F(DescribeFileTest, FileGetsDetailsAndDigestInOrder) {
    sim.writeFile("E:\\Logs\\a.txt", "abc");
    // The arguments after the path are: is a file, take a digest, read version fields, and mark
    // the name as truncated. The caller owns the element that comes back.
    std::unique_ptr<TiXmlElement> e(describeFile("E:\\Logs\\a.txt", true, true, true, false));
    EXPECT_STREQ(e->Value(), "File");
    // No SizeInBytesHigh for a three-byte file, and SHA1 comes after all the details.
    EXPECT_EQ(attributeNames(e.get()), (std::vector<std::string>{"Name", "CreationTime", "LastAccessTime",
                                                                 "LastWriteTime", "SizeInBytes", "Attributes",
                                                                 "SHA1"}));
    // The Name attribute is the name used for the lookup, prefix included, not the path the caller
    // gave.
    EXPECT_EQ(attributeOf(e.get(), "Name"), "\\\\?\\E:\\Logs\\a.txt");
    EXPECT_EQ(attributeOf(e.get(), "SizeInBytes"), "3");
    // The SHA-1 of the three bytes "abc", in upper-case hex.
    EXPECT_EQ(attributeOf(e.get(), "SHA1"), "A9993E364706816ABA3E25717850C26C9CD0D89D");
}

TEST_F(DescribeFileTest, DirectoryHasNoSizeDigestOrVersion) {
    sim.writeFile("E:\\Logs\\a.txt", "abc");
    // A version resource is registered for the folder itself, and it must still not appear,
    // because version fields are read only for files.
    sim.versionResources["E:\\Logs"] = {{"\\", fixedPart(1, 2, 3, 4)}};
    std::unique_ptr<TiXmlElement> e(describeFile("E:\\Logs", false, true, true, false));
    EXPECT_STREQ(e->Value(), "Dir");
    EXPECT_EQ(attributeNames(e.get()), (std::vector<std::string>{"Name", "CreationTime", "LastAccessTime",
                                                                 "LastWriteTime", "Attributes"}));
    EXPECT_EQ(attributeOf(e.get(), "Attributes"), "0x10");
}

// A listing names its folders with a trailing backslash; they are described all the same.
TEST_F(DescribeFileTest, ListedFoldersAreDescribedWithTheirDetails) {
    sim.writeFile("E:\\Logs\\a.txt", "abc");
    // All three forms, with or without a trailing backslash and the root of a drive, take the
    // directory path and keep the given name after the prefix.
    for (const char* path : {"E:\\Logs\\", "E:\\Logs", "E:\\"}) {
        std::unique_ptr<TiXmlElement> e(describeFile(path, false, true, true, false));
        EXPECT_EQ(attributeOf(e.get(), "Name"), std::string("\\\\?\\") + path);
        EXPECT_EQ(attributeNames(e.get()), (std::vector<std::string>{"Name", "CreationTime", "LastAccessTime",
                                                                     "LastWriteTime", "Attributes"}))
            << path;
        EXPECT_EQ(attributeOf(e.get(), "Attributes"), "0x10") << path;
    }
}

// A file that another process holds open without sharing it: its details, and the reason the
// digest is missing.
TEST_F(DescribeFileTest, UnreadableFileSaysWhyItHasNoDigest) {
    sim.writeFile("E:\\Logs\\held.log", "abc");
    // Only the prefixed name fails to open, so the details lookup goes through and only the read
    // for the digest is refused.
    sim.core.failOn("CreateFileA", "\\\\?\\E:\\Logs\\held.log", err::kSharingViolation);
    std::unique_ptr<TiXmlElement> e(describeFile("E:\\Logs\\held.log", true, true, true, false));
    EXPECT_EQ(attributeOf(e.get(), "SizeInBytes"), "3");
    // The element keeps a SHA1 slot and adds SHA1Error, which gives the system error number and
    // its message text.
    EXPECT_EQ(attributeOf(e.get(), "SHA1"), "(none)");
    EXPECT_EQ(attributeOf(e.get(), "SHA1Error"),
              "could not read the file (error 32: The process cannot access the file because it is being used by "
              "another process.)");
}

// A missing file still gets an attempted digest, so its failure adds SHA1Error. A missing folder
// has no digest and stops at Error.
TEST_F(DescribeFileTest, FailedLookupsKeepNameAndError) {
    sim.writeFile("E:\\Logs\\a.txt", "abc");
    struct Case {
        const char* path;
        bool isFile;
        std::vector<std::string> names;
    } cases[] = {
        {"E:\\Logs\\missing.txt", true, {"Name", "Error", "SHA1Error"}},
        {"E:\\Missing\\", false, {"Name", "Error"}},
    };
    for (const Case& c : cases) {
        // Version fields are asked for but never appear, because the failed lookup ends the
        // description before them.
        std::unique_ptr<TiXmlElement> e(describeFile(c.path, c.isFile, true, true, false));
        EXPECT_EQ(attributeNames(e.get()), c.names) << c.path;
        EXPECT_EQ(attributeOf(e.get(), "Error"), "could not get file details (error 2)") << c.path;
    }

    // The details search fails but the file can be read: the digest is still taken.
    sim.core.fail("GetFileAttributesExA", err::kAccessDenied);
    // The attribute query fails with access denied, and SHA1 follows Error directly: no time or
    // size attributes are written.
    std::unique_ptr<TiXmlElement> e(describeFile("E:\\Logs\\a.txt", true, true, false, false));
    EXPECT_EQ(attributeNames(e.get()), (std::vector<std::string>{"Name", "Error", "SHA1"}));
    EXPECT_EQ(attributeOf(e.get(), "Error"), "could not get file details (error 5)");

    // A file in use by the system refuses the attribute query; its folder's search still has it.
    sim.core.fail("GetFileAttributesExA", err::kSharingViolation);
    // With a sharing violation on the attribute query, the details come from the folder search, so
    // size is present and no Error is set.
    std::unique_ptr<TiXmlElement> inUse(describeFile("E:\\Logs\\a.txt", true, false, false, false));
    EXPECT_EQ(attributeOf(inUse.get(), "SizeInBytes"), "3");
    EXPECT_EQ(inUse->Attribute("Error"), nullptr);
}

// Every CreateFileA fails here, not just one path. The test reads the attribute directly, so it
// tells an absent SHA1 apart from one the helper reports as "(none)".
TEST_F(DescribeFileTest, LockedFileHasDetailsButNoDigest) {
    sim.writeFile("E:\\Logs\\a.txt", "abc");
    sim.core.fail("CreateFileA", err::kSharingViolation);
    std::unique_ptr<TiXmlElement> e(describeFile("E:\\Logs\\a.txt", true, true, true, false));
    EXPECT_EQ(attributeOf(e.get(), "SizeInBytes"), "3");
    EXPECT_EQ(e->Attribute("SHA1"), nullptr);
}

TEST_F(DescribeFileTest, ReadFailureLeavesNoDigest) {
    // 5<<19 is 2621440 bytes, two and a half megabytes, so reads of at most a megabyte each take
    // three reads, and a fourth is needed to reach the end.
    sim.writeFile("E:\\Logs\\a.txt", std::string(5 << 19, 'a'));  // three reads of a megabyte at most
    struct Case {
        uint32_t readsBeforeFailure;
        const char* sha1;
    } cases[] = {
        {0, "(none)"},
        {1, "(none)"},  // part way: the bytes read so far have a digest, but not the file's
        {3, "(none)"},  // the read that would find the end fails
        {4, "41E7CE4ED15E08102D88C78481FE3498D0F3DC93"},
    };
    for (const Case& c : cases) {
        // The count is how many reads succeed before ReadFile starts failing. Only with four does
        // the whole file, end included, get digested.
        sim.core.fail("ReadFile", err::kAccessDenied, c.readsBeforeFailure);
        TiXmlElement e("File");
        // Called directly with an already prefixed name, to test the digest without the details
        // lookup around it.
        addSha1Attribute("\\\\?\\E:\\Logs\\a.txt", &e);
        EXPECT_EQ(attributeOf(&e, "SHA1"), c.sha1) << c.readsBeforeFailure;
    }
}

TEST_F(DescribeFileTest, TruncatedNameKeepsFirstPlaceAndNetworkPathsStayUnchanged) {
    sim.writeFile("E:\\big.log", "0123456789");
    // Only the last flag is set: "(trunc)" is added to the name, and Name still comes first.
    std::unique_ptr<TiXmlElement> e(describeFile("E:\\big.log", true, false, false, true));
    EXPECT_EQ(attributeNames(e.get()).front(), "Name");
    EXPECT_EQ(attributeOf(e.get(), "Name"), "\\\\?\\E:\\big.log(trunc)");
    EXPECT_EQ(e->Attribute("SHA1"), nullptr);

    sim.writeFile("\\\\server\\share\\a.txt", "abc");
    // A share path keeps its form with no prefix, yet the file is found and its size read.
    std::unique_ptr<TiXmlElement> n(describeFile("\\\\server\\share\\a.txt", true, true, false, false));
    EXPECT_EQ(attributeOf(n.get(), "Name"), "\\\\server\\share\\a.txt");
    EXPECT_EQ(attributeOf(n.get(), "SizeInBytes"), "3");
}

TEST_F(DescribeFileTest, NameControlCharactersAreEscaped) {
    std::unique_ptr<TiXmlElement> e(describeFile("E:\\a\tb", true, false, false, false));
    // A control character in the name is written as a percent sign and two hex digits of its byte,
    // so a tab becomes %09.
    EXPECT_EQ(attributeOf(e.get(), "Name"), "\\\\?\\E:\\a%09b");
}

// The company name comes from a string table whose key is the language and code page from the
// translation list, four hex digits each, so {0x409, 0x4b0} names "040904b0". The cases show only
// the table of one listed pair is used, and a listed pair with no table is skipped. FileVersion
// needs the fixed part at full length and is written only when asked for. CompanyName is looked up
// in any case.
TEST_F(DescribeFileTest, VersionResourceGivesFileVersionAndEnglishCompanyName) {
    const std::string company0407 = "\\StringFileInfo\\040704b0\\CompanyName";
    const std::string company0409 = "\\StringFileInfo\\040904b0\\CompanyName";
    const std::string company0809 = "\\StringFileInfo\\080904e4\\CompanyName";
    struct Case {
        const char* name;
        std::map<std::string, std::string> resource;
        bool withFileVersion;
        const char* fileVersion;
        const char* company;
    } cases[] = {
        {"German first, US second: the US table answers",
         {{"\\", fixedPart(5, 3, 1, 2200)},
          {"\\VarFileInfo\\Translation", translations({{0x407, 0x4b0}, {0x409, 0x4b0}})},
          {company0407, "Corvan GmbH"},
          {company0409, "Corvan Ltd"}},
         true, "5.3.1.2200", "Corvan Ltd"},
        {"only German: no company",
         {{"\\", fixedPart(1, 0, 0, 0)},
          {"\\VarFileInfo\\Translation", translations({{0x407, 0x4b0}})},
          {company0407, "Corvan GmbH"}},
         true, "1.0.0.0", "(none)"},
        {"UK table, listed pair without a table is passed over",
         {{"\\VarFileInfo\\Translation", translations({{0x409, 0x4e4}, {0x809, 0x4e4}})}, {company0809, "Corvan UK"}},
         true, "(none)", "Corvan UK"},
        {"no translation table", {{"\\", fixedPart(2, 1, 0, 7)}, {company0409, "Corvan Ltd"}}, true, "2.1.0.7",
         "(none)"},
        {"fixed part too short", {{"\\", fixedPart(2, 1, 0, 7, 51)}}, true, "(none)", "(none)"},
        {"version not asked for",
         {{"\\", fixedPart(65535, 65535, 65535, 65535)},
          {"\\VarFileInfo\\Translation", translations({{0x409, 0x4b0}})},
          {company0409, "Corvan Ltd"}},
         false, "(none)", "Corvan Ltd"},
    };
    // The content starts with "MZ" so that the version resource is consulted at all.
    sim.writeFile("C:\\Tools\\app.exe", "MZ");
    for (const Case& c : cases) {
        // The same file gets a new resource for each case, and each describeFile sees only that
        // case's map.
        sim.versionResources["C:\\Tools\\app.exe"] = c.resource;
        std::unique_ptr<TiXmlElement> e(describeFile("C:\\Tools\\app.exe", true, false, c.withFileVersion, false));
        EXPECT_EQ(attributeOf(e.get(), "FileVersion"), c.fileVersion) << c.name;
        EXPECT_EQ(attributeOf(e.get(), "CompanyName"), c.company) << c.name;
    }

    sim.versionResources["C:\\Tools\\app.exe"] = cases[0].resource;
    // When the size query of the version library fails, both attributes are left out entirely, not
    // reported as "(none)".
    sim.core.fail("GetFileVersionInfoSizeA", 1813);
    std::unique_ptr<TiXmlElement> e(describeFile("C:\\Tools\\app.exe", true, false, true, false));
    EXPECT_EQ(e->Attribute("FileVersion"), nullptr);
    EXPECT_EQ(e->Attribute("CompanyName"), nullptr);
}

// Only executable images ("MZ" first) can hold a version resource; the version library is not
// asked about other files, whether or not their content was read for the digest.
TEST_F(DescribeFileTest, VersionResourceIsReadOnlyFromExecutableImages) {
    // The resource holds only a fixed part, so only FileVersion can come from it.
    const std::map<std::string, std::string> resource = {{"\\", fixedPart(1, 2, 3, 4)}};
    struct Case {
        const char* path;
        const char* content;
        bool withChecksum;
        const char* fileVersion;
    } cases[] = {
        {"C:\\Tools\\app.exe", "MZ\x90", false, "1.2.3.4"},
        {"C:\\Tools\\app.exe", "MZ\x90", true, "1.2.3.4"},
        {"C:\\Tools\\notes.exe", "PK zip, renamed", false, "(none)"},
        {"C:\\Tools\\notes.exe", "PK zip, renamed", true, "(none)"},
        {"C:\\Tools\\one.exe", "M", true, "(none)"},
    };
    for (const Case& c : cases) {
        // The same path is rewritten for its second case, and only the third argument changes
        // between the two.
        sim.writeFile(c.path, c.content);
        sim.versionResources[c.path] = resource;
        // Whether the first bytes were already read for the digest or not, the decision is the
        // same: "M" alone, one byte, is not enough.
        std::unique_ptr<TiXmlElement> e(describeFile(c.path, true, c.withChecksum, true, false));
        EXPECT_EQ(attributeOf(e.get(), "FileVersion"), c.fileVersion) << c.path << (c.withChecksum ? " with digest" : "");
    }

    // A file that cannot be read is left to the version library.
    sim.core.fail("CreateFileA", err::kSharingViolation);
    // Every open fails, so the first bytes cannot be checked, and the file is handed to the
    // version library anyway.
    std::unique_ptr<TiXmlElement> locked(describeFile("C:\\Tools\\notes.exe", true, true, true, false));
    EXPECT_EQ(attributeOf(locked.get(), "FileVersion"), "1.2.3.4");
}
