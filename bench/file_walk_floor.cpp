// The floor for collecting a tree of files under Wine: a bare walk through the Win32 calls that
// any collector makes for each file (the directory search, the attribute query, opening the
// file and reading it whole), with nothing else. Prints the files and seconds.
//   file_walk_floor <folder>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

size_t files = 0;
std::vector<char> buffer(1 << 20);

void walk(const std::wstring& folder) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((folder + L"*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        const std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring path = folder + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            walk(path + L"\\");
            continue;
        }
        WIN32_FILE_ATTRIBUTE_DATA attributes;
        GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &attributes);
        HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) continue;
        DWORD got = 0;
        while (ReadFile(file, buffer.data(), static_cast<DWORD>(buffer.size()), &got, nullptr) && got > 0) {
        }
        CloseHandle(file);
        ++files;
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return std::printf("usage: file_walk_floor <folder>\n"), 2;
    std::wstring folder = argv[1];
    if (folder.back() != L'\\') folder += L'\\';
    const auto start = std::chrono::steady_clock::now();
    walk(folder);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("files %zu\nseconds %.3f\n", files, seconds);
    return 0;
}
