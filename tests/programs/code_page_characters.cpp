// Writes every character that the system's ANSI code page defines into a file, in UTF-8 and in
// the order of their code points: the character of each single byte and of each lead byte with
// each trail byte that the system converts (MultiByteToWideChar refusing invalid bytes), the
// control characters below U+0020 left out.
//   code_page_characters <file>
// Prints the code page's number.
#include <windows.h>

#include <cstdio>
#include <set>
#include <string>

namespace {

void add(std::set<wchar_t>& characters, const char* bytes, int count) {
    wchar_t units[2];
    if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, bytes, count, units, 2) == 1 && units[0] >= 0x20)
        characters.insert(units[0]);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    std::set<wchar_t> characters;
    for (int lead = 0; lead < 256; ++lead) {
        char bytes[2] = {static_cast<char>(lead), 0};
        if (!IsDBCSLeadByte(static_cast<BYTE>(lead))) {
            add(characters, bytes, 1);
            continue;
        }
        for (int trail = 0; trail < 256; ++trail) {
            bytes[1] = static_cast<char>(trail);
            add(characters, bytes, 2);
        }
    }
    const std::wstring all(characters.begin(), characters.end());
    const int n = WideCharToMultiByte(CP_UTF8, 0, all.data(), static_cast<int>(all.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, all.data(), static_cast<int>(all.size()), &utf8[0], n, nullptr, nullptr);
    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out || std::fwrite(utf8.data(), 1, utf8.size(), out) != utf8.size() || std::fclose(out) != 0) return 1;
    std::printf("%u\n", GetACP());
    return 0;
}
