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

// What stops a UTF-8 text from becoming Windows-1252 bytes.
enum class TextFault { None, NotUtf8, NotInCp1252 };

// Strict conversion: UTF-8 is decoded by ICU's rules (overlong forms, surrogates and broken
// sequences are faults, never guessed). On a fault the result is empty and `fault` tells which.
std::string Utf8ToCp1252Strict(std::string_view text, TextFault& fault);
// Typed text, as an ANSI program receives it: a character that Windows-1252 cannot hold (or a byte
// that is not valid UTF-8) becomes "?"; `lossy`, when given, tells whether that happened.
std::string Utf8ToCp1252(std::string_view text, bool* lossy = nullptr);
// The text is well-formed UTF-8 by ICU's strict rules.
bool IsValidUtf8(std::string_view text);
// The text shown safely inside a message: bytes that are not valid UTF-8 appear as \xNN.
std::string PrintableUtf8(std::string_view text);

}  // namespace dunvik
