/*
 * Compares names without regard to case. caseKey upper-cases each UTF-16 unit, ASCII directly and
 * the rest through a sorted table of runs, and two names are the same when their keys are equal.
 */
#include "platform/name_rules.h"

#include <algorithm>
#include <iterator>

#include "platform/unicode.h"

namespace zep::names {
namespace {

struct UpcaseRun {
    char16_t first, last;
    uint8_t step;
    int32_t delta;
};

constexpr UpcaseRun kUpcase[] = {
#include "platform/common/upcase_table.inc"
};

}  // namespace

char16_t upcase(char16_t unit) {
    if (unit < 0x80) return unit >= 'a' && unit <= 'z' ? static_cast<char16_t>(unit - 'a' + 'A') : unit;
    // upper_bound finds the first run that starts after unit, so only the run just before it can
    // hold unit.
    const auto after = std::upper_bound(std::begin(kUpcase), std::end(kUpcase), unit,
                                        [](char16_t u, const UpcaseRun& run) { return u < run.first; });
    if (after == std::begin(kUpcase)) return unit;
    const UpcaseRun& run = *std::prev(after);
    // A unit inside a run but off its step, such as every second unit when the step is 2, is left
    // as it is.
    if (unit > run.last || (unit - run.first) % run.step != 0) return unit;
    return static_cast<char16_t>(unit + run.delta);
}

std::string caseKey(const std::string& name) {
    // ASCII names skip the UTF-16 round trip, which would give the same key.
    if (unicode::isAscii(name)) {
        std::string key = name;
        for (char& c : key)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return key;
    }
    std::u16string units = unicode::toUtf16(name);
    for (char16_t& unit : units) unit = upcase(unit);
    return unicode::toUtf8(units);
}

bool sameName(const std::string& a, const std::string& b) { return caseKey(a) == caseKey(b); }

}  // namespace zep::names
