// Prints an XML document as TinyXML's printer does (four-space indent, CR LF line ends), its
// UTF-8 texts in the ANSI code page with character references, its element and attribute names
// in the form CodePageText::logName gives them, handing the text on in pieces of about a
// mebibyte instead of gathering it whole: a log that holds a long command output is not held a
// second time, nor copied while its text grows.
#pragma once

#include <tinyxml.h>

#include "engine/core/code_page_text.h"

#include <functional>
#include <string>

namespace zep {

class XmlPrinter final : public TiXmlVisitor {
public:
    // Takes each piece; false stops the printing.
    using Sink = std::function<bool(const std::string& piece)>;
    explicit XmlPrinter(Sink sink) : sink_(std::move(sink)) {}

    // Prints the document; false when the sink refused a piece.
    bool print(const TiXmlDocument& document);

    bool VisitEnter(const TiXmlElement& element, const TiXmlAttribute* firstAttribute) override;
    bool VisitExit(const TiXmlElement& element) override;
    bool Visit(const TiXmlDeclaration& declaration) override;
    bool Visit(const TiXmlText& text) override;
    bool Visit(const TiXmlComment& comment) override;
    bool Visit(const TiXmlUnknown& unknown) override;

private:
    void indent();
    void lineBreak();
    bool passOn(bool all);

    Sink sink_;
    std::string pending_;
    std::string scratch_;
    CodePageText text_;
    int depth_ = 0;
    bool simpleText_ = false;
    bool refused_ = false;
};

}  // namespace zep
