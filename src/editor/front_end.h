#pragma once
#include <optional>
#include <string>
#include <vector>

namespace dunvik {

enum class Answer { Yes, No, Cancel };

struct OpenFileRequest {
    std::string title;
    std::string filter;  // "description|pattern"
    std::string initialDir;
    std::string defaultName;
    bool multiSelect = false;
};

// What the editing flows need from whoever shows them: the main window or a test. Texts are UTF-8.
class FrontEnd {
public:
    virtual ~FrontEnd() = default;

    virtual void Status(const std::string& text) = 0;
    // A remark the user must see once, such as a repair at open: a status text unless the front end
    // has a better place for it.
    virtual void ShowNotice(const std::string& text) { Status(text); }
    // A plain switch: one call with false ends the busy state whatever came before.
    virtual void Working(bool busy) = 0;
    virtual void ProcessMessages() = 0;
    virtual void ShowError(const std::string& text) = 0;
    // The warning box: caption "Avertissement", exclamation icon, one "OK".
    virtual void ShowWarning(const std::string& text) = 0;
    virtual Answer Confirm(const std::string& text) = 0;
    // Returns the chosen paths; empty when cancelled.
    virtual std::vector<std::string> OpenFiles(const OpenFileRequest& request) = 0;
    virtual std::optional<std::string> PromptText(const std::string& caption, const std::string& prompt,
                                                  const std::string& initial) = 0;
    // The chosen folder without a trailing "/" (the root is "/"); nothing when cancelled.
    virtual std::optional<std::string> BrowseForFolder(const std::string& initialFolder, const std::string& title) = 0;
    virtual void SetCaption(const std::string& text) = 0;
    virtual void SetCountPanel(const std::string& text) = 0;
    // The rows were rebuilt; nothing is selected yet.
    virtual void ListRebuilt() = 0;
    // The program changed the selection or the current row: a front end that shows the list brings
    // the current row into view.
    virtual void ListSelectionChanged() = 0;
};

// A front end that shows nothing and declines every question: for work without a user, such as
// benchmarks.
class SilentFrontEnd : public FrontEnd {
public:
    void Status(const std::string&) override {}
    void Working(bool) override {}
    void ProcessMessages() override {}
    void ShowError(const std::string&) override {}
    void ShowWarning(const std::string&) override {}
    Answer Confirm(const std::string&) override { return Answer::No; }
    std::vector<std::string> OpenFiles(const OpenFileRequest&) override { return {}; }
    std::optional<std::string> PromptText(const std::string&, const std::string&, const std::string&) override
    {
        return std::nullopt;
    }
    std::optional<std::string> BrowseForFolder(const std::string&, const std::string&) override { return std::nullopt; }
    void SetCaption(const std::string&) override {}
    void SetCountPanel(const std::string&) override {}
    void ListRebuilt() override {}
    void ListSelectionChanged() override {}
};

// The busy state for as long as the object lives, left on every path out, exceptions included.
class BusyState {
public:
    explicit BusyState(FrontEnd& ui) : ui_(ui) { ui_.Working(true); }
    ~BusyState() { ui_.Working(false); }
    BusyState(const BusyState&) = delete;
    BusyState& operator=(const BusyState&) = delete;

private:
    FrontEnd& ui_;
};

}  // namespace dunvik
