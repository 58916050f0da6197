/*
 * Builds the spellings under which a word matcher should find one name. These are the name, its
 * upper case and its lower case, each raw, through the code page where one is given, and with
 * every non-ASCII character as a hexadecimal reference. Case mapping works per UTF-16 unit, and
 * the result comes back sorted without duplicates.
 */
#include "engine/redact/name_forms.h"

#include <algorithm>
#include <cstdio>

#include "platform/name_rules.h"
#include "platform/unicode.h"

namespace zep::redact {

namespace {

// The lower case of a UTF-16 unit: the unit whose upper case it is, where there is one.
char16_t lowerCase(char16_t unit) {
    // This is built once, on first use. Units are scanned downwards and the first write wins, so
    // where several units share one upper case, the highest of them becomes its lower case.
    static const std::vector<char16_t> table = [] {
        std::vector<char16_t> lower(0x10000);
        for (uint32_t u = 0; u < 0x10000; ++u) lower[u] = static_cast<char16_t>(u);
        for (uint32_t u = 0x10000; u-- > 0;) {
            char16_t up = names::upcase(static_cast<char16_t>(u));
            if (up != u && lower[up] == up) lower[up] = static_cast<char16_t>(u);
        }
        return lower;
    }();
    return table[unit];
}

std::string mapped(const std::string& name, char16_t (*map)(char16_t)) {
    std::u16string wide = unicode::toUtf16(name);
    for (char16_t& unit : wide) unit = map(unit);
    return unicode::toUtf8(wide);
}

std::string reference(uint32_t codePoint) {
    char text[16];
    std::snprintf(text, sizeof text, "&#x%X;", codePoint);
    return text;
}

// The name with each non-ASCII character as the code page writes it (codePage set) or as a
// reference.
std::string encoded(const std::string& name, const std::function<bool(uint32_t, std::string&)>* codePage) {
    std::string out;
    for (size_t at = 0; at < name.size();) {
        uint32_t codePoint = 0;
        size_t length = 1;
        // A byte that does not decode is written as if it were that code point.
        if (!unicode::decodeUtf8(name.data(), name.size(), at, codePoint, length)) codePoint = static_cast<unsigned char>(name[at]);
        std::string bytes;
        if (codePoint < 0x80) out += static_cast<char>(codePoint);
        else if (codePage && (*codePage)(codePoint, bytes)) out += bytes;
        else out += reference(codePoint);
        at += length;
    }
    return out;
}

}  // namespace

std::vector<std::string> nameForms(const std::string& name,
                                   const std::function<bool(uint32_t codePoint, std::string& bytes)>& codePage) {
    std::vector<std::string> forms{name};
    if (unicode::isAscii(name)) return forms;
    const std::string cases[] = {name, mapped(name, names::upcase), mapped(name, lowerCase)};
    for (const std::string& form : cases) {
        forms.push_back(form);
        if (codePage) forms.push_back(encoded(form, &codePage));
        forms.push_back(encoded(form, nullptr));
    }
    // Sorting lets unique drop repeats, such as the name itself (also cases[0]) or the lower case
    // of a name already in lower case.
    std::sort(forms.begin(), forms.end());
    forms.erase(std::unique(forms.begin(), forms.end()), forms.end());
    return forms;
}

}  // namespace zep::redact
