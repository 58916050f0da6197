#include "engine/files/text_file.h"

#include "platform/file_io.h"
#include "platform/new_file.h"
#include "platform/platform.h"

namespace zep {
namespace {
constexpr size_t kGathered = 64 * 1024;  // written once this much has gathered
}  // namespace

bool TextFileWriter::open(const std::string& path, bool append) {
    error_ = 0;
    buffer_.clear();
    // A file is made new; one that a task before made is written again only while it is still
    // that file.
    file_ = append ? openOwnFile(path, access::kWrite, share::kRead) : createNewFile(path, access::kWrite, share::kRead);
    if (!file_ || (append && !fs().seek(file_.get(), 0, Seek::End))) {
        fail();
        // The failure of the open or seek is the one reported; the file holds nothing of ours.
        static_cast<void>(file_.reset());
        return false;
    }
    return true;
}

void TextFileWriter::line(const std::string& utf8) {
    if (error_) return;
    converted_.clear();
    codePage_.append(utf8, converted_);
    const std::string& text = converted_;
    size_t from = 0;
    for (size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', from)) {
        buffer_.append(text, from, at - from);
        if (at == 0 || text[at - 1] != '\r') buffer_ += '\r';
        buffer_ += '\n';
        from = at + 1;
    }
    buffer_.append(text, from, std::string::npos);
    buffer_ += "\r\n";
    if (buffer_.size() >= kGathered) flush();
}

void TextFileWriter::flush() {
    if (!error_ && !writeAll(file_.get(), buffer_.data(), buffer_.size())) fail();
    buffer_.clear();
}

bool TextFileWriter::close() {
    if (!file_) return false;
    flush();
    if (!file_.reset() && !error_) fail();
    return error_ == 0;
}

// The platform's code of the call that failed ("disk full" when it left none).
void TextFileWriter::fail() {
    error_ = sys().lastError();
    if (!error_) error_ = err::kDiskFull;
}

}  // namespace zep
