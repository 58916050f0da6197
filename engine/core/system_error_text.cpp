/*
 * Formats a system error code as "error N", followed by the platform's message for it with
 * trailing CR, LF and spaces trimmed.
 */
#include "engine/core/system_error_text.h"

#include "platform/platform.h"

namespace zep {

std::string systemErrorText(uint32_t code) {
    std::string message = sys().errorMessage(code);
    while (!message.empty() && (message.back() == '\r' || message.back() == '\n' || message.back() == ' '))
        message.pop_back();
    const std::string number = "error " + std::to_string(code);
    return message.empty() ? number : number + ": " + message;
}

}  // namespace zep
