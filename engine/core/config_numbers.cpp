/*
 * Parses the configuration's numeric attributes and, for a value outside 0 to
 * kLargestConfigNumber, words the refusal with the unit kUnits gives that attribute.
 */
#include "engine/core/config_numbers.h"

#include <tinyxml.h>

#include <cstring>

namespace zep {
namespace {

struct NumberUnit {
    const char* attribute;
    const char* unit;
};
constexpr NumberUnit kUnits[] = {{"maxsize", "megabytes"}, {"age", "days"}};

const char* unitOf(const char* attribute) {
    for (const NumberUnit& u : kUnits)
        if (std::strcmp(u.attribute, attribute) == 0) return u.unit;
    // An attribute without an entry gets no unit.
    return "";
}

}  // namespace

int64_t readConfigNumber(const char* text) {
    while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
        if (value <= kLargestConfigNumber) value = value * 10 + (*text - '0');
    return negative ? -value : value;
}

std::string configNumberError(const TiXmlElement& element, const char* attribute) {
    const char* text = element.Attribute(attribute);
    if (!text) return {};
    const int64_t value = readConfigNumber(text);
    if (value >= 0 && value <= kLargestConfigNumber) return {};
    return std::string("\"") + attribute + "\" must lie between 0 and " + std::to_string(kLargestConfigNumber) + " " +
           unitOf(attribute) + ", not \"" + text + "\"";
}

}  // namespace zep
