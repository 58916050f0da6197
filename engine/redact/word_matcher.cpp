#include "engine/redact/word_matcher.h"

#include <deque>
#include <unordered_set>

namespace zep::redact {

namespace {
unsigned char foldByte(unsigned char byte) { return (byte >= 'A' && byte <= 'Z') ? static_cast<unsigned char>(byte | 0x20) : byte; }
}  // namespace

void WordMatcher::add(std::string_view word, uint32_t id) {
    if (word.empty()) return;
    std::string folded(word);
    for (char& c : folded) c = static_cast<char>(foldByte(static_cast<unsigned char>(c)));
    words_.push_back({std::move(folded), id});
}

void WordMatcher::build() {
    // The columns: one for each byte the words hold after folding, upper-case ASCII letters
    // sharing their lower-case letter's column.
    for (auto& c : classOf_) c = 0;
    columns_ = 1;
    for (const Word& w : words_)
        for (unsigned char b : w.folded)
            if (classOf_[b] == 0) classOf_[b] = static_cast<uint8_t>(columns_++);
    for (int b = 'A'; b <= 'Z'; ++b) classOf_[b] = classOf_[b | 0x20];
    for (auto& begins : beginsWord_) begins = false;
    for (const Word& w : words_) {
        const auto first = static_cast<unsigned char>(w.folded[0]);
        beginsWord_[first] = true;
        if (first >= 'a' && first <= 'z') beginsWord_[first - 'a' + 'A'] = true;
    }
    // More than 255 distinct bytes cannot happen: a byte value has one column.

    next_.assign(columns_, 0);
    word_.assign(1, -1);
    std::vector<size_t> wordLength(1, 0);
    std::vector<uint32_t> depth(1, 0);
    std::unordered_set<std::string> seen;
    for (size_t i = 0; i < words_.size(); ++i) {
        const Word& w = words_[i];
        if (!seen.insert(w.folded).second) continue;
        uint32_t state = 0;
        for (unsigned char b : w.folded) {
            size_t cell = state * columns_ + classOf_[b];
            if (next_[cell] == 0) {
                uint32_t created = static_cast<uint32_t>(word_.size());
                next_[cell] = created;
                next_.resize(next_.size() + columns_, 0);
                word_.push_back(-1);
                depth.push_back(depth[state] + 1);
            }
            state = next_[state * columns_ + classOf_[b]];
        }
        word_[state] = static_cast<int32_t>(i);
    }

    // Failure links in breadth-first order, turning the trie into a complete automaton.
    const size_t states = word_.size();
    std::vector<uint32_t> fail(states, 0);
    outLink_.assign(states, 0);
    std::vector<uint8_t> hasOutput(states, 0);
    std::deque<uint32_t> queue;
    for (size_t c = 0; c < columns_; ++c) {
        uint32_t child = next_[c];
        if (child != 0) queue.push_back(child);
    }
    while (!queue.empty()) {
        uint32_t state = queue.front();
        queue.pop_front();
        uint32_t f = fail[state];
        outLink_[state] = word_[f] >= 0 ? f : outLink_[f];
        hasOutput[state] = word_[state] >= 0 || outLink_[state] != 0;
        for (size_t c = 0; c < columns_; ++c) {
            uint32_t& cell = next_[state * columns_ + c];
            if (cell != 0) {
                fail[cell] = next_[f * columns_ + c];
                queue.push_back(cell);
            } else {
                cell = next_[f * columns_ + c];
            }
        }
    }
    // Column 0 (bytes no word holds) always leads back to the start.
    for (uint32_t& cell : next_) cell = static_cast<uint32_t>((cell * columns_) << 1) | hasOutput[cell];
}

std::vector<WordMatcher::Match> WordMatcher::find(std::string_view text) const {
    std::vector<Match> matches;
    if (words_.empty() || next_.empty()) return matches;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const size_t size = text.size();
    bool pending = false;
    Match best;
    const uint32_t* table = next_.data();
    uint32_t row = 0;
    for (size_t i = 0; i < size; ++i) {
        // From the start only a byte that begins a word leads anywhere: the others are passed
        // over without a look into the table.
        if (row == 0) {
            while (i < size && !beginsWord_[bytes[i]]) ++i;
            if (i == size) break;
        }
        const uint32_t cell = table[row + classOf_[bytes[i]]];
        row = cell >> 1;
        if (!(cell & 1)) continue;
        const uint32_t state = static_cast<uint32_t>(row / columns_);
        // The words that end here, longest first: the first that stands as a whole word.
        for (uint32_t s = word_[state] >= 0 ? state : outLink_[state]; s != 0; s = outLink_[s]) {
            const Word& w = words_[static_cast<size_t>(word_[s])];
            const size_t end = i + 1;
            const size_t begin = end - w.folded.size();
            const bool startsWord = isWordByte(bytes[begin]);
            const bool endsWord = isWordByte(bytes[i]);
            if (startsWord && begin > 0 && isWordByte(bytes[begin - 1])) continue;
            if (endsWord && end < size && isWordByte(bytes[end])) continue;
            if (!pending) {
                best = {begin, end, w.id};
                pending = true;
            } else if (begin >= best.end) {
                matches.push_back(best);
                best = {begin, end, w.id};
            } else if (begin <= best.begin) {
                best = {begin, end, w.id};  // begins no later and ends later: it holds the pending one
            }
            break;
        }
    }
    if (pending) matches.push_back(best);
    return matches;
}

}  // namespace zep::redact
