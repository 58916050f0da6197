#pragma once
// Finds many words at once in a text (Aho-Corasick over a table of the bytes the words use),
// without regard to the case of ASCII letters and only as whole words: the word "Al" is found
// in "Al's" and "C:\Users\Al\" but not in "Alias" or "Hal". A byte counts as part of a word
// when it is an ASCII letter or digit or any byte from 0x80 on (the bytes of non-ASCII letters in
// UTF-8 and in the code pages); all other bytes (blanks, punctuation, "_", "\") end a word.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zep::redact {

inline bool isWordByte(unsigned char byte) {
    return (byte >= '0' && byte <= '9') || ((byte | 0x20) >= 'a' && (byte | 0x20) <= 'z') || byte >= 0x80;
}

class WordMatcher {
public:
    struct Match {
        size_t begin = 0;
        size_t end = 0;  // one past the last byte
        uint32_t id = 0;
    };

    // A word to find, with the number that its matches carry. Of two words that are the same
    // without regard to case the first added is kept. Empty words are ignored. add() after
    // build() needs another build().
    void add(std::string_view word, uint32_t id);
    void build();
    bool empty() const { return words_.empty(); }

    // The matches in text, from left to right, none overlapping: where matches overlap the one
    // that begins first wins, and of those that begin at one byte the longest.
    std::vector<Match> find(std::string_view text) const;

private:
    struct Word {
        std::string folded;
        uint32_t id;
    };
    std::vector<Word> words_;

    uint8_t classOf_[256] = {};  // each byte's column in the table; 0 for bytes no word holds
    bool beginsWord_[256] = {};  // the byte begins a word: from the start, only these lead on
    size_t columns_ = 1;
    // The automaton: row * columns_ + column -> the next state's row start (state * columns_)
    // shifted left by one, its lowest bit set when a word ends in that state or in one of its
    // links, so that the search loop needs no multiplication and no second look-up.
    std::vector<uint32_t> next_;
    std::vector<int32_t> word_;      // state -> the longest word that ends there, -1 none
    std::vector<uint32_t> outLink_;  // state -> the next shorter state with a word, 0 none
};

}  // namespace zep::redact
