#include "cli_front_end.h"

#include "platform/interruption.h"

#include <ostream>

namespace dunvik {

void CliFrontEnd::Status(const std::string& text)
{
    status_ = text;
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
    err_ << text << '\n';
    errorShown_ = true;
}

}  // namespace dunvik
