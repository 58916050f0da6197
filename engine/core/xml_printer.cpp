/*
 * Prints a TinyXML document as a visitor: text builds up in pending_ and goes to sink_ in pieces
 * of about kPieceSize bytes, so large documents are never held whole. Each node is indented four
 * spaces per depth_ level and ends in CR LF, and an element whose only child is plain text is
 * printed with that text between its tags on one line. print drives the visit and hands on the
 * last piece. Once sink_ refuses, every later passOn fails.
 */
#include "engine/core/xml_printer.h"

namespace zep {
namespace {

constexpr size_t kPieceSize = 1 << 20;

// Only called for elements that have a first child. A lone non-CDATA text child means the element
// prints as <a>text</a>.
bool onlyPlainText(const TiXmlElement& element) {
    const TiXmlText* text = element.FirstChild()->ToText();
    return text && element.LastChild() == element.FirstChild() && !text->CDATA();
}

// Markup escaped as the library escapes it. The library writes every byte below 32 as a character
// reference, which XML allows only for tab, line feed and carriage return: the others are
// written as %XX, as the logs write control characters elsewhere.
void encodeValue(const std::string& value, std::string& out) {
    // Tab becomes "&#x09;" and byte 0x07 becomes "%07". Bytes 128 and above count as at least 32
    // once unsigned, so they pass through unchanged.
    static const char kDigits[] = "0123456789ABCDEF";
    out.reserve(out.size() + value.size());
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 32 && c != '&' && c != '<' && c != '>' && c != '"' && c != '\'') {
            out += c;
            continue;
        }
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            case '\t': out += "&#x09;"; break;
            case '\n': out += "&#x0A;"; break;
            case '\r': out += "&#x0D;"; break;
            default:
                out += '%';
                out += kDigits[byte >> 4];
                out += kDigits[byte & 15];
        }
    }
}

}  // namespace

bool XmlPrinter::print(const TiXmlDocument& document) {
    // pending_ only goes out after it has grown to kPieceSize, so it overshoots by the last node's
    // text; the extra quarter leaves room for that.
    pending_.reserve(kPieceSize + kPieceSize / 4);
    document.Accept(this);
    return passOn(true);
}

void XmlPrinter::indent() {
    for (int i = 0; i < depth_; ++i) pending_ += "    ";
}

void XmlPrinter::lineBreak() { pending_ += "\r\n"; }

// Hands on what is pending once a piece is full, or all of it at the end.
bool XmlPrinter::passOn(bool all) {
    // A refusal sticks, so no later piece reaches sink_. Below kPieceSize, and not at the end, the
    // text keeps building: at 900 KiB nothing is sent, at 1 MiB the piece goes.
    if (refused_) return false;
    if (pending_.empty() || (!all && pending_.size() < kPieceSize)) return true;
    refused_ = !sink_(pending_);
    pending_.clear();
    return !refused_;
}

bool XmlPrinter::VisitEnter(const TiXmlElement& element, const TiXmlAttribute* firstAttribute) {
    indent();
    pending_ += "<";
    text_.appendName(element.ValueStr(), pending_);
    for (const TiXmlAttribute* attribute = firstAttribute; attribute; attribute = attribute->Next()) {
        pending_ += " ";
        text_.appendName(attribute->NameTStr(), pending_);
        // Quoted as the library quotes: with apostrophes when the value holds a double quote.
        const char quote = attribute->ValueStr().find('"') == std::string::npos ? '"' : '\'';
        pending_ += '=';
        pending_ += quote;
        scratch_.clear();
        encodeValue(attribute->ValueStr(), scratch_);
        text_.append(scratch_, pending_);
        pending_ += quote;
    }
    if (!element.FirstChild()) {
        pending_ += " />";
        lineBreak();
    } else {
        pending_ += ">";
        // The flag makes the text visit skip its indent and line break, and VisitExit skip its
        // indent. A single flag is enough because such an element holds no child element.
        simpleText_ = onlyPlainText(element);
        if (!simpleText_) lineBreak();
    }
    ++depth_;
    return passOn(false);
}

bool XmlPrinter::VisitExit(const TiXmlElement& element) {
    // Decremented first, so the closing tag lines up with its opening tag.
    --depth_;
    if (element.FirstChild()) {
        // Cleared so that later closing tags are indented again.
        if (simpleText_)
            simpleText_ = false;
        else
            indent();
        pending_ += "</";
        text_.appendName(element.ValueStr(), pending_);
        pending_ += ">";
        lineBreak();
    }
    return passOn(false);
}

bool XmlPrinter::Visit(const TiXmlText& text) {
    // CDATA contents are not escaped; they go through text_ with the question-mark option, as
    // comments and unknown nodes do.
    if (text.CDATA()) {
        indent();
        pending_ += "<![CDATA[";
        text_.append(text.ValueStr(), pending_, CodePageText::Unheld::QuestionMark);
        pending_ += "]]>";
        lineBreak();
    } else {
        if (!simpleText_) indent();
        scratch_.clear();
        encodeValue(text.ValueTStr(), scratch_);
        text_.append(scratch_, pending_);
        if (!simpleText_) lineBreak();
    }
    return passOn(false);
}

bool XmlPrinter::Visit(const TiXmlDeclaration& declaration) {
    indent();
    scratch_.clear();
    // The library prints the declaration into scratch_, which is then added through text_.
    declaration.Print(nullptr, 0, &scratch_);
    text_.append(scratch_, pending_);
    lineBreak();
    return passOn(false);
}

bool XmlPrinter::Visit(const TiXmlComment& comment) {
    indent();
    pending_ += "<!--";
    text_.append(comment.ValueStr(), pending_, CodePageText::Unheld::QuestionMark);
    pending_ += "-->";
    lineBreak();
    return passOn(false);
}

bool XmlPrinter::Visit(const TiXmlUnknown& unknown) {
    indent();
    pending_ += "<";
    text_.append(unknown.ValueStr(), pending_, CodePageText::Unheld::QuestionMark);
    pending_ += ">";
    lineBreak();
    return passOn(false);
}

}  // namespace zep
