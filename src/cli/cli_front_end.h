#pragma once
#include "archive/front_end.h"

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace dunvik {

// A message for the terminal: control characters other than the line feed (C0, DEL and the C1
// controls, which some terminals obey) appear as \xNN or \u00NN, so a name from an archive cannot
// drive the terminal.
std::string WithoutControlCharacters(std::string_view utf8);

// Front-end services answered from the command line: no prompt and no dialog. Every question a
// command asks gets the answer the command line gave; progress goes to stderr on a terminal.
class CliFrontEnd : public FrontEnd {
public:
    CliFrontEnd(std::ostream& err, bool showProgress) : err_(err), showProgress_(showProgress) {}

    std::vector<std::string> chosenFiles;
    std::optional<std::string> chosenFolder;
    std::optional<std::string> typedText;

    bool ErrorShown() const { return errorShown_; }
    void EndProgress();

    void Status(const std::string& text) override;
    // On stderr, terminal or not.
    void ShowNotice(const std::string& text) override;
    void Working(bool) override {}
    // Between two entries: where a long command notices that the user interrupted it.
    void ProcessMessages() override;
    void ShowError(const std::string& text) override;
    void ShowWarning(const std::string& text) override { ShowError(text); }
    Answer Confirm(const std::string&) override { return Answer::Yes; }
    std::vector<std::string> OpenFiles(const OpenFileRequest&) override { return chosenFiles; }
    std::optional<std::string> PromptText(const std::string&, const std::string&, const std::string&) override
    {
        return typedText;
    }
    std::optional<std::string> BrowseForFolder(const std::string&, const std::string&) override { return chosenFolder; }
    void SetCaption(const std::string&) override {}
    void SetCountPanel(const std::string&) override {}
    void ListRebuilt() override {}
    void ListSelectionChanged() override {}

private:
    std::ostream& err_;
    bool showProgress_;
    bool progressShown_ = false;
    bool errorShown_ = false;
};

}  // namespace dunvik
