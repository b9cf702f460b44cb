#include "scripted_front_end.h"

#include "archive/text.h"

#include <gtest/gtest.h>

namespace dunvik::test {

void ScriptedFrontEnd::RunCommand(const std::function<void()>& command)
{
    try {
        command();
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
    if (confirmations.empty()) {
        ADD_FAILURE() << "unscripted confirmation: " << text;
        return Answer::No;
    }
    Answer answer = confirmations.front();
    confirmations.pop_front();
    return answer;
}

std::vector<std::string> ScriptedFrontEnd::OpenFiles(const OpenFileRequest& request)
{
    fileRequests.push_back(request);
    log.push_back("OpenFiles: " + request.title);
    if (fileChoices.empty()) {
        ADD_FAILURE() << "unscripted file dialog: " << request.title;
        return {};
    }
    std::vector<std::string> choice = fileChoices.front();
    fileChoices.pop_front();
    return choice;
}

std::optional<std::string> ScriptedFrontEnd::PromptText(const std::string& title, const std::string& prompt,
                                                        const std::string& initial)
{
    questions.push_back(title + " | " + prompt + " | " + initial);
    log.push_back("Prompt: " + prompt);
    if (promptAnswers.empty()) {
        ADD_FAILURE() << "unscripted prompt: " << prompt;
        return std::nullopt;
    }
    std::optional<std::string> answer = promptAnswers.front();
    promptAnswers.pop_front();
    return answer;
}

std::optional<std::string> ScriptedFrontEnd::BrowseForFolder(const std::string& initialFolder, const std::string& title)
{
    questions.push_back(title + " | " + initialFolder);
    log.push_back("Browse: " + title);
    if (folderChoices.empty()) {
        ADD_FAILURE() << "unscripted folder picker: " << title;
        return std::nullopt;
    }
    std::optional<std::string> answer = folderChoices.front();
    folderChoices.pop_front();
    return answer;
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
