// A mail provider for the tests of the dialog program: MAPISendMail writes what it was given as
// one JSON line to the file named by ZEP_MAIL_RECORD and answers with the number written in the
// file named by ZEP_MAIL_ANSWER (0 while there is none), so that a test can change the answer
// while the program runs. It is placed in the test prefix's system folder as "mapi32.dll",
// never shipped.
#include <windows.h>
#include <mapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::string json(const char* text) {
    if (!text) return "null";
    std::string out = "\"";
    for (const char* p = text; *p; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += *p;
        } else if (c < 0x20) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", c);
            out += escape;
        } else {
            out += *p;
        }
    }
    return out + "\"";
}

std::string number(unsigned long long value) { return std::to_string(value); }

std::string recipient(const MapiRecipDesc& r) {
    return "{\"reserved\":" + number(r.ulReserved) + ",\"class\":" + number(r.ulRecipClass) +
           ",\"name\":" + json(r.lpszName) + ",\"address\":" + json(r.lpszAddress) +
           ",\"entryIdSize\":" + number(r.ulEIDSize) + ",\"entryId\":" + (r.lpEntryID ? "\"set\"" : "null") + "}";
}

std::string file(const MapiFileDesc& f) {
    return "{\"reserved\":" + number(f.ulReserved) + ",\"flags\":" + number(f.flFlags) +
           ",\"position\":" + number(f.nPosition) + ",\"pathName\":" + json(f.lpszPathName) +
           ",\"fileName\":" + json(f.lpszFileName) + ",\"fileType\":" + (f.lpFileType ? "\"set\"" : "null") + "}";
}

}  // namespace

extern "C" __declspec(dllexport) ULONG WINAPI MAPISendMail(LHANDLE session, ULONG_PTR uiParam, lpMapiMessage message,
                                                           FLAGS flags, ULONG reserved) {
    std::string line = "{\"session\":" + number(session) + ",\"uiParam\":" + number(uiParam) +
                       ",\"flags\":" + number(flags) + ",\"reserved\":" + number(reserved);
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
    if (const char* record = std::getenv("ZEP_MAIL_RECORD")) {
        if (std::FILE* f = std::fopen(record, "ab")) {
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
