// A mail provider for the tests of the dialog program: MAPISendMailW and MAPISendMail write what
// they were given as one JSON line to the file named by ZEP_MAIL_RECORD and answer with the
// number written in the file named by ZEP_MAIL_ANSWER (0 while there is none), so that a test can
// change the answer while the program runs. The line records the texts as a mail program reads
// them (the 8-bit ones in the ANSI code page), which function was called, and whether each
// attachment's path opens. It is placed in the test prefix's system folder as "mapi32.dll", never
// shipped. Built with RECORDING_MAPI_8_BIT_ONLY it has MAPISendMail alone, as older systems do.
#include <windows.h>
#include <mapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "gui/framework/win/mapi_unicode.h"

namespace {

std::string utf8(const wchar_t* text, int count) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, count, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text, count, &out[0], n, nullptr, nullptr);
    return out;
}

std::string utf8(const wchar_t* text) { return utf8(text, static_cast<int>(wcslen(text))); }

// The 8-bit text as the mail program reads it: in the ANSI code page.
std::string utf8(const char* text) {
    const int n = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    std::wstring wide(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_ACP, 0, text, -1, &wide[0], n);
    return utf8(wide.c_str());
}

template <typename Char>
std::string json(const Char* text) {
    if (!text) return "null";
    const std::string bytes = utf8(text);
    std::string out = "\"";
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string number(unsigned long long value) { return std::to_string(value); }

HANDLE openForReading(const char* path) {
    return CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
}

// Not called by the 8-bit-only build.
[[maybe_unused]] HANDLE openForReading(const wchar_t* path) {
    return CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
}

// Whether the mail program could attach the file: its path opens.
template <typename Char>
bool opens(const Char* path) {
    if (!path) return false;
    HANDLE file = openForReading(path);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

template <typename Recipient>
std::string recipient(const Recipient& r) {
    return "{\"reserved\":" + number(r.ulReserved) + ",\"class\":" + number(r.ulRecipClass) +
           ",\"name\":" + json(r.lpszName) + ",\"address\":" + json(r.lpszAddress) +
           ",\"entryIdSize\":" + number(r.ulEIDSize) + ",\"entryId\":" + (r.lpEntryID ? "\"set\"" : "null") + "}";
}

template <typename FileRecord>
std::string file(const FileRecord& f) {
    return "{\"reserved\":" + number(f.ulReserved) + ",\"flags\":" + number(f.flFlags) +
           ",\"position\":" + number(f.nPosition) + ",\"pathName\":" + json(f.lpszPathName) +
           ",\"opens\":" + (opens(f.lpszPathName) ? "true" : "false") + ",\"fileName\":" + json(f.lpszFileName) +
           ",\"fileType\":" + (f.lpFileType ? "\"set\"" : "null") + "}";
}

template <typename Message>
ULONG record(const char* function, LHANDLE session, ULONG_PTR uiParam, Message* message, FLAGS flags, ULONG reserved) {
    std::string line = "{\"function\":\"" + std::string(function) + "\",\"session\":" + number(session) +
                       ",\"uiParam\":" + number(uiParam) + ",\"flags\":" + number(flags) +
                       ",\"reserved\":" + number(reserved);
    if (message) {
        line += ",\"message\":{\"reserved\":" + number(message->ulReserved) + ",\"subject\":" +
                json(message->lpszSubject) + ",\"noteText\":" + json(message->lpszNoteText) +
                ",\"messageType\":" + json(message->lpszMessageType) + ",\"dateReceived\":" +
                json(message->lpszDateReceived) + ",\"conversationId\":" + json(message->lpszConversationID) +
                ",\"flags\":" + number(message->flFlags) + ",\"originator\":" +
                (message->lpOriginator ? "\"set\"" : "null") + ",\"recipients\":[";
        for (ULONG i = 0; i < message->nRecipCount; ++i) line += (i ? "," : "") + recipient(message->lpRecips[i]);
        line += "],\"files\":[";
        for (ULONG i = 0; i < message->nFileCount; ++i) line += (i ? "," : "") + file(message->lpFiles[i]);
        line += "]}";
    }
    line += "}\n";
    if (const char* recordFile = std::getenv("ZEP_MAIL_RECORD")) {
        if (std::FILE* f = std::fopen(recordFile, "ab")) {
            std::fputs(line.c_str(), f);
            std::fclose(f);
        }
    }
    unsigned long answer = SUCCESS_SUCCESS;
    if (const char* answerFile = std::getenv("ZEP_MAIL_ANSWER")) {
        if (std::FILE* f = std::fopen(answerFile, "rb")) {
            if (std::fscanf(f, "%lu", &answer) != 1) answer = SUCCESS_SUCCESS;
            std::fclose(f);
        }
    }
    return answer;
}

}  // namespace

extern "C" __declspec(dllexport) ULONG WINAPI MAPISendMail(LHANDLE session, ULONG_PTR uiParam, lpMapiMessage message,
                                                           FLAGS flags, ULONG reserved) {
    return record("MAPISendMail", session, uiParam, message, flags, reserved);
}

#ifndef RECORDING_MAPI_8_BIT_ONLY
extern "C" __declspec(dllexport) ULONG WINAPI MAPISendMailW(LHANDLE session, ULONG_PTR uiParam, MapiMessageW* message,
                                                            FLAGS flags, ULONG reserved) {
    return record("MAPISendMailW", session, uiParam, message, flags, reserved);
}
#endif
