/*
 * Walks the text once, copying characters and replacing each percent form with an insert, chosen
 * either by its number or by a running counter that only %d and %s advance.
 */
#include "engine/core/message_format.h"

#include <cstring>

namespace zep {

std::string formatInserts(const char* text, const std::vector<std::string>& inserts) {
    auto insert = [&](size_t index) { return index < inserts.size() ? inserts[index] : std::string(); };
    auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
    size_t nextInOrder = 0;
    std::string out;
    for (const char* p = text; *p; ++p) {
        const char next = p[0] == '%' ? p[1] : '\0';
        if (next == '%') {
            out += '%';
            ++p;
        } else if (next >= '1' && next <= '9') {
            size_t number = 0;
            for (++p; isDigit(*p); ++p) number = number * 10 + static_cast<size_t>(*p - '0');
            if (*p == '!') {
                if (const char* close = std::strchr(p + 1, '!')) p = close + 1;
            }
            out += insert(number - 1);
            // The loops leave p on the first character after the form, so stepping back lets the
            // for loop's ++p land there: in "%1!d!x" the walk goes on at x.
            --p;
        } else if (next == 'd' || next == 's') {
            out += insert(nextInOrder++);
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

}  // namespace zep
