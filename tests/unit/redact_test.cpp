#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/redact/addresses.h"
#include "engine/redact/redactor.h"
#include "engine/redact/word_matcher.h"

using namespace zep::redact;

namespace {

// Rebuilds the text with each match shown as <id>. The cursor at only moves forward, so this
// relies on find returning matches in ascending order without overlap. For example, "Alias Hal al
// AL" with "Al" as id 1 gives "Alias Hal <1> <1>".
std::string replaced(const WordMatcher& matcher, const std::string& text) {
    std::string out;
    size_t at = 0;
    for (const auto& m : matcher.find(text)) {
        out += text.substr(at, m.begin - at) + "<" + std::to_string(m.id) + ">";
        at = m.end;
    }
    return out + text.substr(at);
}

// The cases pin the word boundary. Letters and digits continue a word: "jsmith2" and "xjsmith" are
// not matched. An underscore, a dot or a backslash ends a word: "jsmith_old" gives "<2>_old".
// "corp.localhost" falls back to "corp", because "corp.local" is followed by a letter there.
TEST(WordMatcher, WholeWordsWithoutRegardToCase) {
    WordMatcher matcher;
    matcher.add("Al", 1);
    matcher.add("jsmith", 2);
    matcher.add("corp.local", 3);
    matcher.add("corp", 4);
    matcher.add("PC042", 5);
    matcher.build();
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"Alias Hal al AL", "Alias Hal <1> <1>"},
        {"C:\\Users\\JSmith\\Desktop", "C:\\Users\\<2>\\Desktop"},
        {"jsmith2 xjsmith jsmith_old", "jsmith2 xjsmith <2>_old"},
        {"CORP.LOCAL\\jsmith", "<3>\\<2>"},
        {"corp\\al corp.localhost", "<4>\\<1> <4>.localhost"},
        {"PC042_20121003_141502_zeplog.zip", "<5>_20121003_141502_zeplog.zip"},
        {"\\\\pc042.corp.local\\share", "\\\\<5>.<3>\\share"},
        {"Al\xC3\xA9 \xC3\xA9" "Al", "Al\xC3\xA9 \xC3\xA9" "Al"},  // a letter beyond ASCII is part of the word
        {"", ""},
        {"Al", "<1>"},
    };
    for (const auto& c : cases) EXPECT_EQ(replaced(matcher, c.text), c.expected) << c.text;
}

// Ids are the array positions, 0 to 4. At each start the longest word that fits wins, and later
// words overlapping it are skipped: "ab cd ef" gives <0>, and "cd ef" is then no longer available.
// "b" never matches, because it only occurs inside "ab". "ab cd ef g" misses the longest word by
// one letter and falls back to <0>.
TEST(WordMatcher, OverlappingWordsTakeTheFirstAndLongest) {
    WordMatcher matcher;
    const char* words[] = {"ab cd", "cd ef", "cd", "b", "ab cd ef gh"};
    for (uint32_t i = 0; i < 5; ++i) matcher.add(words[i], i);
    matcher.build();
    EXPECT_EQ(replaced(matcher, "ab cd ef"), "<0> ef");
    EXPECT_EQ(replaced(matcher, "x cd ef y"), "x <1> y");
    EXPECT_EQ(replaced(matcher, "ab cd ef gh"), "<4>");
    EXPECT_EQ(replaced(matcher, "ab cd ef g"), "<0> ef g");
}

// Word i is "code" followed by i*7919, so id 1234 is code9772046 (1234*7919). The 5000-letter word
// is matched against upper-case X, so case folding also holds for one very long word.
TEST(WordMatcher, TenThousandWords) {
    WordMatcher matcher;
    for (uint32_t i = 0; i < 10000; ++i) matcher.add("code" + std::to_string(i * 7919), i);
    matcher.add(std::string(5000, 'x'), 10000);
    matcher.build();
    EXPECT_EQ(replaced(matcher, "a code0 b CODE7919 c code9772046 " + std::string(5000, 'X')),
              "a <0> b <1> c <1234> <10000>");
}

// The names array is indexed by the integer value of m.kind, so its order must follow that enum's
// order.
std::string kinds(const std::string& text) {
    std::string out;
    size_t at = 0;
    static const char* const names[] = {"v4", "v6", "mac", "mail"};
    for (const auto& m : findAddresses(text)) {
        out += text.substr(at, m.begin - at) + "<" + names[static_cast<int>(m.kind)] + ">";
        at = m.end;
    }
    return out + text.substr(at);
}

// Only addresses that could point at a real machine are tagged. Masks, loopback, unspecified,
// multicast, broadcast and 240.x addresses are left alone, as are version-like dotted numbers,
// numbers with a letter stuck before them, clock times and C++ scope names. Ports, CIDR suffixes
// and IPv6 zone indexes stay outside the tag. A DUID gives up only its last six groups, and a mail
// address needs a dotted domain whose last label has no digit.
TEST(Addresses, FoundByTheirForm) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"IPv4 Address. . . : 10.1.2.3(Preferred)", "IPv4 Address. . . : <v4>(Preferred)"},
        {"Subnet Mask . . . : 255.255.255.0", "Subnet Mask . . . : 255.255.255.0"},
        {"127.0.0.1 0.0.0.0 224.0.0.251 255.255.255.255 240.1.2.3", "127.0.0.1 0.0.0.0 224.0.0.251 255.255.255.255 240.1.2.3"},
        {"10.0.19041.1 1.2.3.4.5 256.1.1.1 a1.2.3.4", "10.0.19041.1 1.2.3.4.5 256.1.1.1 a1.2.3.4"},
        {"TCP    192.168.1.20:49670   52.1.2.3:443", "TCP    <v4>:49670   <v4>:443"},
        {"route 10.0.0.0/8.", "route <v4>/8."},
        {"fe80::21a:2bff:fe3c:4d5e%12", "<v6>%12"},
        {"[2a01:4f8:1:2::5]:443 ::1 :: ff02::1:2 fe80::", "[<v6>]:443 ::1 :: ff02::1:2 <v6>"},
        {"::ffff:10.1.2.3 ::ffff:127.0.0.1", "<v6> ::ffff:127.0.0.1"},
        {"2001:db8:0:0:1:0:0:1", "<v6>"},
        {"12:34:56 std::string C::Run 1:2:3:4:5:6:7:8:9", "12:34:56 std::string C::Run 1:2:3:4:5:6:7:8:9"},
        {"Physical Address: 00-1A-2B-3C-4D-5E", "Physical Address: <mac>"},
        {"ether 00:1a:2b:3c:4d:5e brd ff:ff:ff:ff:ff:ff 00-00-00-00-00-00", "ether <mac> brd ff:ff:ff:ff:ff:ff 00-00-00-00-00-00"},
        {"DUID: 00-01-00-01-2A-3B-4C-5D-00-1A-2B-3C-4D-5E", "DUID: 00-01-00-01-2A-3B-4C-5D-<mac>"},
        {"00-1A-2B-3C-4D 00-1A-2B-3C-4D-5Ex", "00-1A-2B-3C-4D 00-1A-2B-3C-4D-5Ex"},
        {"mail j.smith@corp.example.com. ok", "mail <mail>. ok"},
        {"a@b x@localhost y@host.c1 @corp.com z@.com", "a@b x@localhost y@host.c1 @corp.com z@.com"},
    };
    for (const auto& c : cases) EXPECT_EQ(kinds(c.text), c.expected) << c.text;
}

// Code-page converter handed to the Redactor. Each code point up to 0xFF becomes one byte; larger
// code points are refused. This lets the code-page spelling with byte 0xFC match the seeded UTF-8
// user name, while the Cyrillic user cannot be spelled in this code page at all.
bool latin1(uint32_t codePoint, std::string& bytes) {
    if (codePoint > 0xFF) return false;
    bytes.assign(1, static_cast<char>(codePoint));
    return true;
}

Names seeded() {
    Names names;
    names.hosts = {"PC042"};
    names.domains = {"corp.local", "CORP"};
    names.users = {"jsmith", "J\xC3\xBCrgen", "\xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD"};  // jsmith, Jürgen, Иван
    names.words = {"Bluebird"};
    return names;
}

// Numbering follows first appearance across the whole sequence, because the instance is shared.
// corp.local is domain-1 in the first case, so CORP becomes domain-2. The XML character references
// give user-3, and the unseeded mail user then becomes user-4. IPv4 addresses keep their last byte
// while each /24 maps to its own documentation network; MACs keep their separator.
TEST(Redactor, ReplacesEachNameAndAddressByOneStandIn) {
    Redactor redactor(seeded(), latin1);
    const struct {
        std::string text;
        std::string expected;
    } cases[] = {
        {"Host Name: PC042\r\nPrimary Dns Suffix: corp.local", "Host Name: host-1\r\nPrimary Dns Suffix: domain-1"},
        {"CORP\\JSMITH logged on to pc042.CORP.LOCAL", "domain-2\\user-1 logged on to host-1.domain-1"},
        {"C:\\Users\\J\xC3\xBCrgen\\x J\xC3\x9CRGEN j\xC3\xBCrgen", "C:\\Users\\user-2\\x user-2 user-2"},
        {"Users\\J\xFCrgen (code page)", "Users\\user-2 (code page)"},
        {"<User name=\"&#x418;&#x432;&#x430;&#x43D;\"/>", "<User name=\"user-3\"/>"},
        {"project Bluebird, bluebirds", "project word-1, bluebirds"},
        {"10.1.2.3 10.1.2.99 10.1.3.3 10.1.2.3", "192.0.2.3 192.0.2.99 198.51.100.3 192.0.2.3"},
        {"00-1A-2B-3C-4D-5E 00:1a:2b:3c:4d:5e 00-1a-2b-3c-4d-5f", "02-00-00-00-00-01 02:00:00:00:00:01 02-00-00-00-00-02"},
        {"fe80::21a:2bff:fe3c:4d5e%3 2a01:4f8:1:2::5 2a01:4f8:1:2::6 2a01:4f8:1:3::5",
         "fe80::1%3 2001:db8:1::1 2001:db8:1::2 2001:db8:2::1"},
        {"jsmith@corp.local J.Doe@Mail.Example.org", "user-1@domain-1.example user-4@domain-3.example"},
        {"nothing to replace", "nothing to replace"},
    };
    for (const auto& c : cases) EXPECT_EQ(redactor.text(c.text), c.expected) << c.text;

    const std::string key = redactor.standIns().keyText();
    for (const char* line : {"host-1\tPC042\r\n", "user-2\tJ\xC3\xBCrgen\r\n", "192.0.2.3\t10.1.2.3\r\n",
                             "02-00-00-00-00-01\t00-1A-2B-3C-4D-5E\r\n", "user-4@domain-3.example\tJ.Doe@Mail.Example.org\r\n"})
        EXPECT_NE(key.find(line), std::string::npos) << line;
}

// Widens ASCII to UTF-16LE by adding a zero byte after each character, optionally after an FF FE
// byte-order mark. It is right only for ASCII input.
std::string utf16(const std::string& ascii, bool bom) {
    std::string out = bom ? std::string("\xFF\xFE", 2) : std::string();
    for (char c : ascii) out += c, out += '\0';
    return out;
}

// content returns whether the input was handled as text. A byte-order mark is kept in the output,
// UTF-16 without a mark is still recognised, and the NUL-bearing MZ bytes are refused, so their
// output is not checked.
TEST(Redactor, ContentInEachEncoding) {
    Redactor redactor(seeded(), latin1);
    std::string out;
    const struct {
        std::string in;
        bool text;
        std::string expected;
    } cases[] = {
        {"\xEF\xBB\xBFjsmith", true, "\xEF\xBB\xBFuser-1"},
        {utf16("PC042 at 10.1.2.3\r\n", true), true, utf16("host-1 at 192.0.2.3\r\n", true)},
        {utf16("Computer: PC042", false), true, utf16("Computer: host-1", false)},
        {std::string("MZ\x90\0\3\0PC042", 11), false, ""},
    };
    for (const auto& c : cases) {
        out.clear();
        EXPECT_EQ(redactor.content(c.in, out), c.text);
        if (c.text) {
            EXPECT_EQ(out, c.expected);
        }
    }
    // UTF-16 with a name beyond the code page, big-endian.
    const std::string big("\xFE\xFF\x04\x18\x04\x32\x04\x30\x04\x3D\x00!", 12);
    // The name here is one the latin1 converter cannot spell, so it can only be found by decoding
    // the UTF-16 itself.
    ASSERT_TRUE(redactor.content(big, out));
    EXPECT_EQ(out, std::string("\xFE\xFF\0u\0s\0e\0r\0-\0" "3\0!", 16));
}

}  // namespace
