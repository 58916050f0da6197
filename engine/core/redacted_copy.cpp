/*
 * Streams a source file through the redactor into a new file. readToEnd hands over blocks of 4
 * MiB, and each block is appended to a pending buffer. The longest prefix that ends a line is
 * redacted and written, or a whole-unit prefix when the buffer holds no line break, and the rest
 * waits for the next block. The first block chooses the encoding from its first 4096 bytes at
 * most, and the mark bytes that detect reports are copied without redaction. The copy is kept only
 * when every read, write and close succeeded, the file is text, and redaction changed at least one
 * byte.
 */
#include "engine/core/redacted_copy.h"

#include <cstring>
#include <string_view>

#include "platform/file_io.h"
#include "platform/platform.h"

namespace zep {

namespace {

constexpr size_t kBlock = 4u << 20;

// Where a piece of the text read so far may end: after its last line break, or at the end of
// the last whole character when a block holds none.
size_t pieceEnd(std::string_view text, redact::Redactor::Encoding encoding) {
    if (encoding == redact::Redactor::Encoding::Bytes) {
        const size_t newline = text.rfind('\n');
        // With no '\n' in the text the whole of it is one piece: 10 bytes without a newline give
        // 10.
        return newline == std::string_view::npos ? text.size() : newline + 1;
    }
    const bool big = encoding == redact::Redactor::Encoding::Utf16Big;
    // Scans back over even offsets, starting from the size rounded down to even (a size of 7
    // starts at 6). A '\n' paired with a zero byte, in the order the byte order sets, ends the
    // piece just after the pair.
    for (size_t at = text.size() & ~size_t{1}; at >= 2; at -= 2) {
        const char first = text[at - 2], second = text[at - 1];
        if (big ? (first == 0 && second == '\n') : (first == '\n' && second == 0)) return at;
    }
    // With no line break, everything up to the last whole two-byte unit is passed, so an odd
    // trailing byte waits for the next block.
    return text.size() & ~size_t{1};
}

}  // namespace

RedactedCopy makeRedactedCopy(redact::Redactor& redactor, const std::string& source, const std::string& copyPath,
                              const std::function<void(const char*, size_t)>& observer,
                              const std::atomic<bool>* stop, uint32_t& error, bool& stopped) {
    using Encoding = redact::Redactor::Encoding;
    error = 0;
    stopped = false;
    // The source is shared for writing as well, so a file that another process still holds open
    // for writing can be copied.
    File input = fs().open(source, access::kRead, share::kRead | share::kWrite, Disposition::OpenExisting);
    if (!input) {
        error = sys().lastError();
        return RedactedCopy::Failed;
    }
    // Made before anything is read, so that a name that is taken costs no read.
    // Never over a file of that name: it is none of this copy's business.
    File output = fs().open(copyPath, access::kWrite, share::kNone, Disposition::CreateNew, attr::kOpenReparsePoint);
    if (!output) {
        error = sys().lastError();
        return RedactedCopy::Failed;
    }
    bool changed = false;
    bool notText = false;
    Encoding encoding = Encoding::Bytes;
    std::string pending;  // read, not yet redacted
    std::string out;
    // flush redacts the first count pending bytes and appends them to out. It sets changed once
    // the redactor has altered the length or any byte.
    const auto flush = [&](size_t count) {
        const std::string redacted = redactor.piece(std::string_view(pending).substr(0, count), encoding);
        changed = changed || redacted.size() != count || std::memcmp(redacted.data(), pending.data(), count) != 0;
        out += redacted;
        pending.erase(0, count);
    };
    // out is emptied whether or not the write succeeds. An empty out counts as written.
    const auto write = [&]() {
        if (out.empty()) return true;
        const bool written = writeAll(output.get(), out.data(), out.size());
        out.clear();
        return written;
    };
    bool first = true;
    bool failed = false;
    const bool read = readToEnd(input.get(), kBlock, [&](const char* bytes, size_t count) {
        // Once the copy has failed or the file is found not to be text, later blocks are only
        // passed over; readToEnd still reads to the end.
        if (failed || notText) return;
        if (stop && stop->load()) {
            stopped = failed = true;
            return;
        }
        // The observer sees the raw source bytes before any redaction, including those of a first
        // block that detect then finds is not text.
        if (observer) observer(bytes, count);
        pending.append(bytes, count);
        if (first) {
            first = false;
            size_t mark = 0;
            encoding = redact::Redactor::detect(std::string_view(pending).substr(0, 4096), mark);
            if (encoding == Encoding::NotText) {
                notText = true;
                return;
            }
            out.assign(pending, 0, mark);
            pending.erase(0, mark);
        }
        // Only plain bytes are checked for NUL. UTF-16 text holds zero bytes by its nature.
        if (encoding == Encoding::Bytes && std::memchr(bytes, 0, count) != nullptr) {
            notText = true;
            return;
        }
        flush(pieceEnd(pending, encoding));
        if (!write()) {
            error = sys().lastError();
            failed = true;
        }
    });
    // readToEnd's own failure sets error only when nothing else has ended the copy, so an earlier
    // error code is never overwritten.
    if (!read && !failed && !notText) {
        error = sys().lastError();
        failed = true;
    }
    if (!failed && !notText) {
        // The tail after the last line break, which was held back for a further block, is redacted
        // here.
        flush(pending.size());
        if (!write()) {
            error = sys().lastError();
            failed = true;
        }
    }
    const bool closed = output.reset();
    // A failed close counts as a failed copy, unless the copy had already failed or was found not
    // to be text.
    if (!closed && !failed && !notText) {
        error = sys().lastError();
        failed = true;
    }
    const bool keep = !failed && !notText && changed;
    // Every outcome but Made removes the new file. When the file is not text, NotText is returned
    // even if a stop or an error also came.
    if (!keep) fs().deleteFile(copyPath);
    if (notText) return RedactedCopy::NotText;
    if (failed) return RedactedCopy::Failed;
    return changed ? RedactedCopy::Made : RedactedCopy::Unchanged;
}

}  // namespace zep
