/*
 * Escapes machine text for the report page and formats byte counts and durations for it.
 * appendEscaped walks the text byte by byte and hands each byte from 0x80 on to utf8Length, which
 * accepts only well-formed sequences. escaped wraps appendEscaped to produce a fresh string.
 */
#include "engine/report/html_text.h"

#include <cstdio>

namespace zep::report {
namespace {

const char kReplacement[] = "\xEF\xBF\xBD";

// The length of the well-formed UTF-8 sequence at text[at], or 0 when it is not one.
size_t utf8Length(const std::string& text, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    size_t length = 0;
    // The second-byte range shuts out overlong forms (after E0 and F0), surrogates (after ED) and
    // code points past U+10FFFF (after F4). C0, C1 and F5 to FF never lead a sequence.
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (at + length > text.size()) return 0;
    if (byte(at + 1) < low || byte(at + 1) > high) return 0;
    for (size_t i = 2; i < length; ++i)
        if ((byte(at + i) & 0xC0) != 0x80) return 0;
    return length;
}

}  // namespace

void appendEscaped(std::string& page, const std::string& text) {
    for (size_t at = 0; at < text.size();) {
        const char c = text[at];
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x80) {
            const size_t length = utf8Length(text, at);
            // A bad byte is replaced alone and the scan resumes at the next byte, so the surrogate
            // bytes ED A0 80 become three U+FFFD, one for each byte.
            if (length == 0) {
                page += kReplacement;
                ++at;
            } else {
                page.append(text, at, length);
                at += length;
            }
            continue;
        }
        switch (c) {
            case '&': page += "&amp;"; break;
            case '<': page += "&lt;"; break;
            case '>': page += "&gt;"; break;
            case '"': page += "&quot;"; break;
            case '\'': page += "&#39;"; break;
            // Other control bytes below 0x20 pass through unchanged.
            case '\0': page += kReplacement; break;
            default: page += c;
        }
        ++at;
    }
}

std::string escaped(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    appendEscaped(out, text);
    return out;
}

std::string sizeText(uint64_t bytes) {
    if (bytes < 1024) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    static const char* const kUnits[] = {"KB", "MB", "GB", "TB"};
    // The value starts in KB and is divided while it is at least 1024 and a larger unit is left,
    // stopping at TB. Below 10 it shows two decimals, below 100 one: 1536 bytes gives "1.50 KB",
    // and 20971520 gives "20.0 MB".
    double value = static_cast<double>(bytes) / 1024;
    size_t unit = 0;
    while (value >= 1024 && unit + 1 < sizeof kUnits / sizeof *kUnits) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, value < 10 ? "%.2f %s" : value < 100 ? "%.1f %s" : "%.0f %s", value, kUnits[unit]);
    return text;
}

std::string durationText(uint64_t milliseconds) {
    char text[48];
    const uint64_t seconds = milliseconds / 1000;
    // Under ten seconds the text keeps hundredths, then whole seconds: 65000 ms gives "1 min 05 s"
    // and 3720000 ms gives "1 h 02 min".
    if (milliseconds < 10000)
        std::snprintf(text, sizeof text, "%.2f s", static_cast<double>(milliseconds) / 1000);
    else if (seconds < 60)
        std::snprintf(text, sizeof text, "%u s", static_cast<unsigned>(seconds));
    else if (seconds < 3600)
        std::snprintf(text, sizeof text, "%u min %02u s", static_cast<unsigned>(seconds / 60),
                      static_cast<unsigned>(seconds % 60));
    else
        std::snprintf(text, sizeof text, "%u h %02u min", static_cast<unsigned>(seconds / 3600),
                      static_cast<unsigned>(seconds / 60 % 60));
    return text;
}

}  // namespace zep::report
