/*
 * Keeps command output lines as "\n"-terminated text in large string blocks and turns them into
 * short-lived "br" elements only when visited or printed. add appends to the last block and opens
 * a new one when the line would pass its reserved capacity. forEach walks the blocks, splitting
 * them at each "\n", and stops when the visitor returns false; texts, Accept and Print are all
 * built on it.
 */
#include "engine/tasks/output_lines.h"

#include <algorithm>

namespace zep {
namespace {

constexpr size_t kBlockSize = 1 << 20;

}  // namespace

void OutputLines::add(const std::string& text) {
    // A line longer than a block gets a block of its own: a 3 MiB line reserves 3 MiB + 1.
    if (blocks_.empty() || blocks_.back().size() + text.size() + 1 > blocks_.back().capacity()) {
        blocks_.emplace_back();
        blocks_.back().reserve(std::max(kBlockSize, text.size() + 1));
    }
    blocks_.back() += text;
    blocks_.back() += '\n';
}

template <typename Visit>
bool OutputLines::forEach(Visit visit) const {
    for (const std::string& block : blocks_) {
        for (size_t begin = 0; begin < block.size();) {
            const size_t end = block.find('\n', begin);
            // Every block ends with "\n", so end always finds one here.
            if (!visit(std::string_view(block).substr(begin, end - begin))) return false;
            begin = end + 1;
        }
    }
    return true;
}

std::vector<std::string> OutputLines::texts() const {
    std::vector<std::string> all;
    forEach([&](std::string_view text) {
        all.emplace_back(text);
        return true;
    });
    return all;
}

TiXmlNode* OutputLines::Clone() const {
    auto* copy = new OutputLines;
    copy->blocks_ = blocks_;
    return copy;
}

bool OutputLines::Accept(TiXmlVisitor* visitor) const {
    return forEach([&](std::string_view text) {
        TiXmlElement br("br");
        br.LinkEndChild(new TiXmlText(std::string(text)));
        return br.Accept(visitor);
    });
}

void OutputLines::Print(FILE* file, int depth) const {
    bool first = true;
    forEach([&](std::string_view text) {
        // Separators go only between lines, none after the last.
        if (!first) std::fputs("\n", file);
        first = false;
        TiXmlElement br("br");
        br.LinkEndChild(new TiXmlText(std::string(text)));
        br.Print(file, depth);
        return true;
    });
}

}  // namespace zep
