// The file system's rule for telling names apart: ordinal, without regard to case, over all of
// Unicode as NTFS's upcase table has it.
#include <gtest/gtest.h>

#include "platform/name_rules.h"

namespace {

TEST(NameRulesTest, NamesCompareAsTheFileSystemComparesThem) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"zeplog.xml", "ZEPLOG.XML", true},
        {"\xC3\x9C" "ber.log(trunc)", "\xC3\xBC" "ber.log(trunc)", true},        // Über, über
        {"\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", "\xD0\x9F\xD0\xA0\xD0\x98\xD0\x92\xD0\x95\xD0\xA2", true},  // привет, ПРИВЕТ
        {"\xCF\x83\xCE\xAF\xCF\x82", "\xCE\xA3\xCE\x8A\xCE\xA3", true},        // σίς, ΣΊΣ: the final sigma too
        {"\xEF\xBD\x81", "\xEF\xBC\xA1", true},                                 // fullwidth a, A
        {"stra\xC3\x9F" "e", "STRASSE", false},                                 // ß has no single upper case
        {"\xC3\x9F", "\xE1\xBA\x9E", false},                                    // ß, capital sharp s
        {"\xF0\x90\x90\xA8", "\xF0\x90\x90\x80", false},                        // outside the BMP: not upcased
        {"a\xCC\x81", "\xC3\x81", false},                                       // a + combining acute, Á: no normalisation
        {"\xED\xA0\x80x", "\xED\xA0\x80X", true},                               // an unpaired surrogate is kept
    };
    for (const Case& c : cases) {
        EXPECT_EQ(zep::names::sameName(c.a, c.b), c.same) << c.a << " / " << c.b;
        EXPECT_EQ(zep::names::caseKey(c.a) == zep::names::caseKey(c.b), c.same) << c.a << " / " << c.b;
    }
    EXPECT_EQ(zep::names::caseKey("\xC3\x9C" "ber.log(trunc)"), "\xC3\x9C" "BER.LOG(TRUNC)");
}

TEST(NameRulesTest, UpcaseFollowsTheTableAtTheEdgesOfItsRuns) {
    struct Case {
        char16_t unit, upper;
    } cases[] = {
        {u'a', u'A'}, {u'z', u'Z'}, {u'{', u'{'}, {u'\u00E0', u'\u00C0'}, {u'\u00F7', u'\u00F7'},
        {u'\u00FF', u'\u0178'}, {u'\u0101', u'\u0100'}, {u'\u0100', u'\u0100'}, {u'\u012F', u'\u012E'},
        {u'\u0451', u'\u0401'}, {u'\uFF5A', u'\uFF3A'}, {u'\uFFFF', u'\uFFFF'},
    };
    for (const Case& c : cases) EXPECT_EQ(zep::names::upcase(c.unit), c.upper) << static_cast<int>(c.unit);
}

}  // namespace
