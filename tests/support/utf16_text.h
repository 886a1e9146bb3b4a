#pragma once
// Text as Windows saves it in UTF-16 (Notepad's "Unicode", Windows PowerShell's > and Out-File).
#include <string>

// ASCII text in UTF-16 after its byte-order mark, little-endian unless said.
inline std::string Utf16Text(const std::string &ascii, bool big_endian = false)
{
    std::string out = big_endian ? "\xFE\xFF" : "\xFF\xFE";
    for (char c : ascii) out += big_endian ? std::string{'\0', c} : std::string{c, '\0'};
    return out;
}
