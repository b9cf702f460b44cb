#pragma once
#include <exception>
#include <string>
#include <string_view>

namespace dunvik {

// The part after the first `first` marker (the whole text without one) and before the next
// `second` marker; empty when no `second` marker follows.
std::string_view TextBetween(std::string_view text, char first, char second);
// The text after the first `marker`, or the whole text without one.
std::string_view TextAfter(std::string_view text, char marker);

// The directory file beside a data file: the extension (from the last "." that no "/" follows)
// is replaced by ".dir" whatever its case; a path without one gets ".dir" appended.
std::string DirPathFor(const std::string& imgPath);

// n / m as a rounded percentage, ties to even; the quotient is formed first in extended precision.
int ProgressPercent(int n, int m);
// "<label>n/m (p%)", the progress text of the long commands.
std::string ProgressText(const std::string& label, int n, int m);

// The search's match rule: the text occurs in the name, only a-z and A-Z folding case; an empty
// text matches nothing. The text is UTF-8 as typed, the name Windows-1252 bytes.
class NameSearch {
public:
    explicit NameSearch(const std::string& text);
    bool Matches(std::string_view name) const;

private:
    std::string upper_;
};

// A message as the error box shows it: a full stop is added when the last character sorts after ".".
std::string WithFullStop(std::string message);
// The text of the error box for an error that ended a command.
std::string ErrorBoxText(const std::exception& error);

}  // namespace dunvik
