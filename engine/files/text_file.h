#pragma once
// A text file written line by line through the platform, with CR LF line ends as the C
// library's text mode writes them. Output is gathered and written in large blocks; every write
// is checked, and after the first failure nothing more is written. The engine's UTF-8 texts are
// written in the ANSI code page, as the result logs are (see CodePageText).
#include <cstdint>
#include <string>

#include "engine/core/code_page_text.h"
#include "platform/files.h"

namespace zep {

class TextFileWriter {
public:
    // Creates the file new (in place of whatever stood at its name, a link not followed) or
    // opens the file made before to append, while it is still a plain file there; false leaves
    // the platform's code in error().
    [[nodiscard]] bool open(const std::string& path, bool append);
    // The text and CR LF. A line feed inside the text gets its carriage return too, where it
    // has none.
    void line(const std::string& utf8);
    // Writes what is gathered and closes the file: false when any write failed.
    [[nodiscard]] bool close();
    uint32_t error() const { return error_; }

private:
    void flush();
    void fail();

    File file_;
    std::string buffer_;
    std::string converted_;
    CodePageText codePage_;
    uint32_t error_ = 0;
};

}  // namespace zep
