#pragma once
// Handing a message with one attachment to the user's mail program through Simple MAPI.
#include <cstdint>
#include <string>

namespace gui {

struct MailMessage {
    std::string recipient;  // name and address
    std::string subject;
    std::string body;
    std::string attachmentPath;
};

enum class MailFailure {
    None,
    LibraryNotLoaded,  // "mapi32.dll" is not in the system folder or does not load
    NoSendFunction,    // it has neither "MAPISendMailW" nor "MAPISendMail"
    NoMemory,          // the attachment record could not be allocated
    Refused,           // MAPISendMail answered with a non-zero code (the user cancelling too)
};

struct MailResult {
    MailFailure failure = MailFailure::None;
    // The system's last error code, or for Refused the code MAPISendMail returned.
    uint32_t code = 0;
};

// Lets the user edit and send the message in the mail program (logging on with a user interface
// where needed) and waits until the mail program returns. The library stays loaded once loaded.
// Its Unicode hand-over carries every text exactly; where the library has only the 8-bit one, the
// texts go in the ANSI code page and the attachment, where that cannot hold its path, by its
// short name.
MailResult sendMail(const MailMessage& message);

}  // namespace gui
