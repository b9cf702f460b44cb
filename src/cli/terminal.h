#pragma once
#include "archive/progress.h"

#include <iosfwd>
#include <string>
#include <string_view>

namespace dunvik {

// A message for the terminal: control characters other than the line feed (C0, DEL and the C1
// controls, which some terminals obey) appear as \xNN or \u00NN, so a name from an archive cannot
// drive the terminal.
std::string WithoutControlCharacters(std::string_view utf8);

// Progress on the terminal's standard error: each text over the last, only when it is a terminal;
// a signal caught meanwhile stops the command between two steps.
class TerminalProgress : public Progress {
public:
    TerminalProgress(std::ostream& err, bool show) : err_(err), show_(show) {}
    void Report(const std::string& text, int done, int total) override;
    void CheckCancelled() override;
    // Clears the progress line, if one was shown.
    void End();
    // A remark the user must see once, terminal or not, on a line of its own.
    void Notice(const std::string& text);

private:
    std::ostream& err_;
    bool show_;
    bool shown_ = false;
};

}  // namespace dunvik
