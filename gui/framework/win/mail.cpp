// Simple MAPI: MAPISendMail of "mapi32.dll" from the system folder.
#include <windows.h>
#include <mapi.h>

#include <memory>

#include "gui/framework/mail.h"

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

}  // namespace

MailResult sendMail(const MailMessage& message) {
    HMODULE library = mailLibrary();
    if (!library) return {MailFailure::LibraryNotLoaded, GetLastError()};
    auto send = reinterpret_cast<LPMAPISENDMAIL>(reinterpret_cast<void*>(GetProcAddress(library, "MAPISendMail")));
    if (!send) return {MailFailure::NoSendFunction, GetLastError()};

    // Simple MAPI takes writable texts.
    std::string recipientText = message.recipient;
    std::string subject = message.subject;
    std::string body = message.body;
    std::string attachmentPath = message.attachmentPath;

    MapiRecipDesc recipient{};
    recipient.ulRecipClass = MAPI_TO;
    recipient.lpszName = recipientText.data();
    recipient.lpszAddress = recipientText.data();

    const std::unique_ptr<MapiFileDesc[]> files(new (std::nothrow) MapiFileDesc[1]());
    if (!files) return {MailFailure::NoMemory, GetLastError()};
    files[0].nPosition = static_cast<ULONG>(-1);
    files[0].lpszPathName = attachmentPath.data();

    MapiMessage mail{};
    mail.lpszSubject = subject.data();
    mail.lpszNoteText = body.data();
    mail.nRecipCount = 1;
    mail.lpRecips = &recipient;
    mail.nFileCount = 1;
    mail.lpFiles = files.get();

    const ULONG result = send(0, 0, &mail, MAPI_LOGON_UI | MAPI_DIALOG, 0);
    if (result != SUCCESS_SUCCESS) return {MailFailure::Refused, static_cast<uint32_t>(result)};
    return {};
}

}  // namespace gui
