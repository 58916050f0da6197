#pragma once
// Replaces the names and addresses of one run in text, each by its stand-in (stand_ins.h): the
// names of the computer, its domains, its users and the words of a word list, found without
// regard to case and as whole words, and the network and e-mail addresses found by their form.
// Text comes in the encodings the archive holds: UTF-8, the ANSI code page (a name the code page
// cannot hold written as XML character references, as the logs write it) and UTF-16 with or
// without its byte-order mark.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/redact/stand_ins.h"
#include "engine/redact/word_matcher.h"

namespace zep::redact {

struct Names {
    std::vector<std::string> hosts;    // UTF-8
    std::vector<std::string> domains;
    std::vector<std::string> users;
    std::vector<std::string> words;
};

class Redactor {
public:
    // The bytes by which the ANSI code page writes one character, false when it cannot.
    using CodePageBytes = std::function<bool(uint32_t codePoint, std::string& bytes)>;

    Redactor(const Names& names, const CodePageBytes& codePage);

    enum class Encoding { Bytes, Utf16Little, Utf16Big, NotText };
    // The encoding of a file from its first bytes, and the length of its byte-order mark (UTF-8
    // or UTF-16, kept as it is). Bytes: UTF-8 or a code page; NotText: NUL bytes in what is no
    // UTF-16.
    static Encoding detect(std::string_view start, size_t& markLength);

    // The text with every name and address replaced; bytes of any 8-bit encoding.
    std::string text(std::string_view bytes);
    // The same for a piece of a file in the encoding detected (after its byte-order mark;
    // whole characters; an odd last byte of UTF-16 stays as it is). Names and addresses never
    // span lines: a file is redacted piece by piece, each ending at a line break.
    std::string piece(std::string_view bytes, Encoding encoding);
    // The content of a whole file: false when it is no text.
    bool content(std::string_view bytes, std::string& out);

    StandIns& standIns() { return standIns_; }

private:
    void addName(NameKind kind, const std::string& name, const CodePageBytes& codePage);

    struct Known {
        std::string name;
        std::string standIn;  // given when the name is added
    };
    std::vector<Known> known_;
    WordMatcher matcher_;
    StandIns standIns_;
};

// Whether bytes without a byte-order mark are UTF-16 (little-endian): most of the high bytes of
// their first characters are zero.
bool looksLikeUtf16(std::string_view bytes);

}  // namespace zep::redact
