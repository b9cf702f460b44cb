#pragma once
#include <string>
#include <string_view>

namespace dunvik {

// Archive names are Windows-1252 bytes; everything that leaves the program is UTF-8. The five
// bytes that Windows-1252 leaves undefined map to the C1 controls of the same value, so every byte
// string survives a round trip.
char16_t Cp1252ToUnicode(unsigned char byte);
std::string Cp1252ToUtf8(std::string_view bytes);
void AppendCp1252AsUtf8(std::string& out, std::string_view bytes);
// A character that Windows-1252 cannot hold (or a byte that is not valid UTF-8) becomes "?";
// `lossy`, when given, tells whether that happened.
std::string Utf8ToCp1252(std::string_view text, bool* lossy = nullptr);

}  // namespace dunvik
