#include "terminal.h"

#include "platform/interruption.h"

#include <cstdio>
#include <ostream>

namespace dunvik {

std::string WithoutControlCharacters(std::string_view utf8)
{
    std::string out;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        auto byte = static_cast<unsigned char>(utf8[i]);
        auto next = i + 1 < utf8.size() ? static_cast<unsigned char>(utf8[i + 1]) : 0;
        char escaped[8];
        if ((byte < 0x20 && byte != '\n') || byte == 0x7F) {
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out += escaped;
        } else if (byte == 0xC2 && next >= 0x80 && next < 0xA0) {
            std::snprintf(escaped, sizeof escaped, "\\u%04X", next);
            out += escaped;
            ++i;
        } else {
            out += static_cast<char>(byte);
        }
    }
    return out;
}

void TerminalProgress::Report(const std::string& text, int, int)
{
    if (show_) {
        err_ << "\r\033[K" << text << std::flush;
        shown_ = true;
    }
}

void TerminalProgress::CheckCancelled() { ThrowIfInterrupted(); }

void TerminalProgress::End()
{
    if (shown_) {
        err_ << "\r\033[K" << std::flush;
        shown_ = false;
    }
}

void TerminalProgress::Notice(const std::string& text)
{
    End();
    err_ << text << '\n';
}

}  // namespace dunvik
