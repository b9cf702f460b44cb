#include "scripted_front_end.h"

#include "archive/archive_error.h"
#include "archive/text.h"

#include <gtest/gtest.h>

namespace dunvik::test {

namespace {
// The next scripted answer; a question that nobody scripted fails the test and gets `unscripted`.
template <typename Reply>
Reply TakeNext(std::deque<Reply>& script, const std::string& question, Reply unscripted)
{
    if (script.empty()) {
        ADD_FAILURE() << "unscripted " << question;
        return unscripted;
    }
    Reply answer = std::move(script.front());
    script.pop_front();
    return answer;
}
}  // namespace

void ScriptedFrontEnd::RunCommand(const std::function<void()>& command)
{
    try {
        command();
    } catch (const ArchiveError& refusal) {
        ShowError(refusal.what());
    } catch (const std::exception& error) {
        errorBoxes_.push_back(ErrorBoxText(error));
        log.push_back("ErrorBox: " + errorBoxes_.back());
    }
}

void ScriptedFrontEnd::ClearRecords()
{
    log.clear();
    statuses.clear();
    errors.clear();
    fileRequests.clear();
    questions.clear();
    errorBoxes_.clear();
    pumps = 0;
}

std::vector<std::string> ScriptedFrontEnd::ErrorBoxes() const { return errorBoxes_; }

std::vector<std::string> ScriptedFrontEnd::FailureBoxes() const
{
    std::vector<std::string> boxes = errors;
    boxes.insert(boxes.end(), errorBoxes_.begin(), errorBoxes_.end());
    return boxes;
}

void ScriptedFrontEnd::Status(const std::string& text)
{
    statuses.push_back(text);
    log.push_back("Status: " + text);
}

void ScriptedFrontEnd::Working(bool value)
{
    busy = value;
    log.push_back(value ? "Working: 1" : "Working: 0");
}

void ScriptedFrontEnd::ShowError(const std::string& text)
{
    errors.push_back(text);
    log.push_back("Error: " + text);
}

void ScriptedFrontEnd::ShowWarning(const std::string& text)
{
    warnings.push_back(text);
    log.push_back("Warning: " + text);
}

Answer ScriptedFrontEnd::Confirm(const std::string& text)
{
    questions.push_back(text);
    log.push_back("Confirm: " + text);
    return TakeNext(confirmations, "confirmation: " + text, Answer::No);
}

std::vector<std::string> ScriptedFrontEnd::OpenFiles(const OpenFileRequest& request)
{
    fileRequests.push_back(request);
    log.push_back("OpenFiles: " + request.title);
    return TakeNext(fileChoices, "file dialog: " + request.title, {});
}

std::optional<std::string> ScriptedFrontEnd::PromptText(const std::string& title, const std::string& prompt,
                                                        const std::string& initial)
{
    questions.push_back(title + " | " + prompt + " | " + initial);
    log.push_back("Prompt: " + prompt);
    return TakeNext(promptAnswers, "prompt: " + prompt, {});
}

std::optional<std::string> ScriptedFrontEnd::BrowseForFolder(const std::string& initialFolder, const std::string& title)
{
    questions.push_back(title + " | " + initialFolder);
    log.push_back("Browse: " + title);
    return TakeNext(folderChoices, "folder picker: " + title, {});
}

void ScriptedFrontEnd::SetCaption(const std::string& text)
{
    caption = text;
    log.push_back("Caption: " + text);
}

void ScriptedFrontEnd::SetCountPanel(const std::string& text)
{
    countPanel = text;
    log.push_back("Count: " + text);
}

}  // namespace dunvik::test
