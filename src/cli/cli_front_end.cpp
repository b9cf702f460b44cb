#include "cli_front_end.h"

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

void CliFrontEnd::Status(const std::string& text)
{
    if (showProgress_) {
        err_ << "\r\033[K" << text << std::flush;
        progressShown_ = true;
    }
}

void CliFrontEnd::EndProgress()
{
    if (progressShown_) {
        err_ << "\r\033[K" << std::flush;
        progressShown_ = false;
    }
}

void CliFrontEnd::ProcessMessages() { ThrowIfInterrupted(); }

void CliFrontEnd::ShowNotice(const std::string& text)
{
    EndProgress();
    err_ << text << '\n';
}

void CliFrontEnd::ShowError(const std::string& text)
{
    EndProgress();
    err_ << WithoutControlCharacters(text) << '\n';
    errorShown_ = true;
}

}  // namespace dunvik
