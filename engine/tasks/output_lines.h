// The lines a command prints in element mode, as the log shows them: one "br" element each.
#pragma once

#include <tinyxml.h>

#include <cstdio>
#include <istream>
#include <string>
#include <string_view>
#include <vector>

namespace zep {

// Holds the lines as plain text and hands TinyXML a "br" element per line only while the log
// is printed or the result copied. A "br" element with its text node takes several times the
// memory of a short line, which made a long output need many times its size.
class OutputLines final : public TiXmlNode {
public:
    OutputLines() : TiXmlNode(TiXmlNode::TINYXML_UNKNOWN) {}

    // Adds one line; its text holds no line break.
    void add(const std::string& text);
    std::vector<std::string> texts() const;

    TiXmlNode* Clone() const override;
    bool Accept(TiXmlVisitor* visitor) const override;
    void Print(FILE* file, int depth) const override;
    // Lines are never read from XML: they only come from a command.
    const char* Parse(const char*, TiXmlParsingData*, TiXmlEncoding) override { return nullptr; }

protected:
    void StreamIn(std::istream*, std::string*) override {}

private:
    template <typename Visit>
    bool forEach(Visit visit) const;

    // Lines each followed by "\n", in blocks of about a mebibyte, so that growing never
    // copies what is held already.
    std::vector<std::string> blocks_;
};

}  // namespace zep
