// Simple MAPI: MAPISendMailW, or MAPISendMail, of "mapi32.dll" from the system folder.
#include <windows.h>
#include <mapi.h>

#include <memory>
#include <string>

#include "gui/framework/mail.h"
#include "gui/framework/win/mapi_unicode.h"
#include "gui/framework/win/text.h"

namespace gui {
namespace {

constexpr char kMailLibrary[] = "mapi32.dll";

HMODULE loadFromFolder(const char* folder) {
    if (!folder[0]) return nullptr;
    const std::string path = std::string(folder) + "\\" + kMailLibrary;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return nullptr;
    return LoadLibraryA(path.c_str());
}

bool isWow64Process() {
    using IsWow64ProcessFunction = BOOL(WINAPI*)(HANDLE, PBOOL);
    auto isWow64 = reinterpret_cast<IsWow64ProcessFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "IsWow64Process")));
    BOOL wow64 = FALSE;
    return isWow64 && isWow64(GetCurrentProcess(), &wow64) && wow64;
}

// By full path only: the system folder, then the 32-bit system folder of 64-bit Windows. The
// library stays loaded for the rest of the process.
HMODULE mailLibrary() {
    static HMODULE library = nullptr;
    if (library) return library;
    char folder[MAX_PATH + 1] = "";
    const UINT length = GetSystemDirectoryA(folder, sizeof folder);
    library = loadFromFolder(length < sizeof folder ? folder : "");
    if (!library && isWow64Process()) {
        char wow64[MAX_PATH + 1] = "";
        const UINT wowLength = GetSystemWow64DirectoryA(wow64, sizeof wow64);
        library = loadFromFolder(wowLength < sizeof wow64 ? wow64 : "");
    }
    return library;
}

// The message's texts in one character type, writable as Simple MAPI takes them.
template <typename Char>
struct MailTexts {
    std::basic_string<Char> recipient, subject, body, attachmentPath;
};

MailTexts<wchar_t> wideTexts(const MailMessage& message) {
    return {wide(message.recipient), wide(message.subject), wide(message.body), wide(message.attachmentPath)};
}

// The text in the ANSI code page; exact tells whether the code page holds every character (the
// others become what the system writes for them).
std::string ansi(const std::wstring& text, bool& exact) {
    exact = true;
    if (text.empty()) return {};
    BOOL usedDefault = FALSE;
    // The UTF-8 code page takes neither the flag nor the question.
    const bool utf8 = GetACP() == CP_UTF8;
    const DWORD flags = utf8 ? 0 : WC_NO_BEST_FIT_CHARS;
    BOOL* asked = utf8 ? nullptr : &usedDefault;
    const int n = WideCharToMultiByte(CP_ACP, flags, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, asked);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_ACP, flags, text.data(), static_cast<int>(text.size()), &out[0], n, nullptr, asked);
    exact = n > 0 && !usedDefault;
    return out;
}

// For the 8-bit hand-over: the texts in the ANSI code page, the attachment by its short name
// where the code page cannot hold its path, so that the mail program still finds the file.
MailTexts<char> ansiTexts(const MailTexts<wchar_t>& texts) {
    bool ignored = true, pathExact = true;
    MailTexts<char> out{ansi(texts.recipient, ignored), ansi(texts.subject, ignored), ansi(texts.body, ignored),
                        ansi(texts.attachmentPath, pathExact)};
    if (pathExact) return out;
    const wchar_t* path = texts.attachmentPath.c_str();
    const DWORD size = GetShortPathNameW(path, nullptr, 0);
    std::wstring shortPath(size, L'\0');
    if (size > 0 && GetShortPathNameW(path, &shortPath[0], size) == size - 1) {
        shortPath.resize(size - 1);
        out.attachmentPath = ansi(shortPath, ignored);
    }
    return out;
}

// Fills the message records of either hand-over, calls it and gives its answer.
template <typename Message, typename Recipient, typename FileRecord, typename Char>
MailResult handOver(ULONG(WINAPI* send)(LHANDLE, ULONG_PTR, Message*, FLAGS, ULONG), MailTexts<Char> texts) {
    Recipient recipient{};
    recipient.ulRecipClass = MAPI_TO;
    recipient.lpszName = texts.recipient.data();
    recipient.lpszAddress = texts.recipient.data();

    const std::unique_ptr<FileRecord[]> files(new (std::nothrow) FileRecord[1]());
    if (!files) return {MailFailure::NoMemory, GetLastError()};
    files[0].nPosition = static_cast<ULONG>(-1);
    files[0].lpszPathName = texts.attachmentPath.data();

    Message mail{};
    mail.lpszSubject = texts.subject.data();
    mail.lpszNoteText = texts.body.data();
    mail.nRecipCount = 1;
    mail.lpRecips = &recipient;
    mail.nFileCount = 1;
    mail.lpFiles = files.get();

    const ULONG result = send(0, 0, &mail, MAPI_LOGON_UI | MAPI_DIALOG, 0);
    if (result != SUCCESS_SUCCESS) return {MailFailure::Refused, static_cast<uint32_t>(result)};
    return {};
}

template <typename Function>
Function entryPoint(HMODULE library, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}

}  // namespace

// The Unicode hand-over where the system has it, which carries every name exactly; else the
// 8-bit one.
MailResult sendMail(const MailMessage& message) {
    HMODULE library = mailLibrary();
    if (!library) return {MailFailure::LibraryNotLoaded, GetLastError()};
    if (const auto sendWide = entryPoint<MapiSendMailW>(library, "MAPISendMailW"))
        return handOver<MapiMessageW, MapiRecipDescW, MapiFileDescW>(sendWide, wideTexts(message));
    const auto send = entryPoint<LPMAPISENDMAIL>(library, "MAPISendMail");
    if (!send) return {MailFailure::NoSendFunction, GetLastError()};
    return handOver<MapiMessage, MapiRecipDesc, MapiFileDesc>(send, ansiTexts(wideTexts(message)));
}

}  // namespace gui
