// A library that tells when it is loaded: the tests put copies of it beside the programs under
// the names of system libraries (version.dll, comctl32.dll, mapi32.dll, dbghelp.dll), as an
// attacker would, and look for the line it appends to the file named by ZEP_LIBRARY_RECORD. It
// has the functions the programs take from those libraries, each failing, so that a program that
// loads it in their place goes on running and the line is there to see. Never shipped.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

extern "C" {

__declspec(dllexport) DWORD WINAPI GetFileVersionInfoSizeW(LPCWSTR, LPDWORD handle) {
    if (handle) *handle = 0;
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return 0;
}

__declspec(dllexport) BOOL WINAPI GetFileVersionInfoW(LPCWSTR, DWORD, DWORD, LPVOID) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return FALSE;
}

__declspec(dllexport) BOOL WINAPI VerQueryValueW(LPCVOID, LPCWSTR, LPVOID*, PUINT) { return FALSE; }

__declspec(dllexport) BOOL WINAPI InitCommonControlsEx(const void*) { return FALSE; }

__declspec(dllexport) ULONG WINAPI MAPISendMail(ULONG_PTR, ULONG_PTR, void*, ULONG, ULONG) {
    return 2;  // MAPI_E_FAILURE
}
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    char path[MAX_PATH] = "";
    GetModuleFileNameA(instance, path, MAX_PATH);
    if (const char* record = std::getenv("ZEP_LIBRARY_RECORD")) {
        if (std::FILE* f = std::fopen(record, "ab")) {
            std::fprintf(f, "%s\n", path);
            std::fclose(f);
        }
    }
    return TRUE;
}
