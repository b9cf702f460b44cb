#pragma once
#include "editor/front_end.h"

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace dunvik::test {

// A front end that records everything shown and answers every question from a script. A question
// that nobody scripted fails the test.
class ScriptedFrontEnd : public FrontEnd {
public:
    // Scripted answers, taken in order.
    std::deque<Answer> confirmations;
    std::deque<std::vector<std::string>> fileChoices;  // an empty choice cancels
    std::deque<std::optional<std::string>> promptAnswers;
    std::deque<std::optional<std::string>> folderChoices;

    // What was asked and shown.
    std::vector<std::string> log;  // "Status: ...", "Working: 1", "Error: ...", ...
    std::vector<std::string> statuses;
    std::vector<std::string> errors;
    std::vector<std::string> warnings;
    std::vector<OpenFileRequest> fileRequests;
    std::vector<std::string> questions;  // confirmation, prompt and picker texts
    std::string caption;
    std::string countPanel;
    bool busy = false;
    int pumps = 0;
    // Runs at every pump of the message loop: what happens elsewhere while a command is at work.
    std::function<void()> onPump;

    // Forgets what was recorded so far (not the scripted answers).
    void ClearRecords();
    // Runs a command the way the window does: a refusal that escapes it goes to ShowError's box, any
    // other error to the error box.
    void RunCommand(const std::function<void()>& command);
    std::vector<std::string> ErrorBoxes() const;
    // Every box that told of a failure: the program's refusals (`errors`), then the error boxes.
    std::vector<std::string> FailureBoxes() const;

    void Status(const std::string& text) override;
    void Working(bool busy) override;
    void ProcessMessages() override
    {
        ++pumps;
        if (onPump)
            onPump();
    }
    void ShowError(const std::string& text) override;
    void ShowWarning(const std::string& text) override;
    Answer Confirm(const std::string& text) override;
    std::vector<std::string> OpenFiles(const OpenFileRequest& request) override;
    std::optional<std::string> PromptText(const std::string& caption, const std::string& prompt,
                                          const std::string& initial) override;
    std::optional<std::string> BrowseForFolder(const std::string& initialFolder, const std::string& title) override;
    void SetCaption(const std::string& text) override;
    void SetCountPanel(const std::string& text) override;
    void ListRebuilt() override {}
    void ListSelectionChanged() override {}

private:
    std::vector<std::string> errorBoxes_;
};

}  // namespace dunvik::test
