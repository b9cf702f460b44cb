#pragma once
// The real main window with its dialogs answered from a script, and what window tests share.
#include "gui/unitMain.h"
#include "support/archive_builder.h"
#include "support/temp_dir.h"

#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <deque>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace dunvik::test {

// The real main window, with the dialogs of the commands answered from a script.
class ScriptedMain : public TfmMain {
public:
    std::deque<std::vector<std::string>> fileChoices;
    std::deque<std::optional<std::string>> folderChoices;
    std::deque<Answer> confirmations;
    std::deque<std::optional<std::string>> textAnswers;  // for PromptText, when not empty
    std::vector<std::string> asked, errors, warnings;
    std::vector<bool> visibleWhenAsked;
    bool realFileDialog = false;
    bool realPrompt = false;

    std::vector<std::string> OpenFiles(const OpenFileRequest& request) override
    {
        asked.push_back(request.title);
        if (realFileDialog)
            return TfmMain::OpenFiles(request);
        return Take(fileChoices, std::vector<std::string>());
    }
    std::optional<std::string> BrowseForFolder(const std::string&, const std::string& title) override
    {
        asked.push_back(title);
        return Take(folderChoices, std::optional<std::string>());
    }
    std::optional<std::string> BrowseForGameFolder(const std::string& initialFolder) override
    {
        return BrowseForFolder(initialFolder, GameFolderCaption);
    }
    Answer Confirm(const std::string& text) override
    {
        asked.push_back(text);
        return Take(confirmations, Answer::No);
    }
    std::optional<std::string> PromptText(const std::string& caption, const std::string& prompt,
                                          const std::string& initial) override
    {
        asked.push_back(caption);
        if (realPrompt)
            return TfmMain::PromptText(caption, prompt, initial);
        if (!textAnswers.empty())
            return Take(textAnswers, std::optional<std::string>());
        return std::nullopt;
    }
    void ShowError(const std::string& text) override
    {
        errors.push_back(text);
        visibleWhenAsked.push_back(isVisible());
    }
    void ShowWarning(const std::string& text) override
    {
        warnings.push_back(text);
        visibleWhenAsked.push_back(isVisible());
    }

private:
    template <typename T>
    T Take(std::deque<T>& queue, T fallback)
    {
        if (queue.empty()) {
            ADD_FAILURE() << "a question nobody scripted";
            return fallback;
        }
        T answer = queue.front();
        queue.pop_front();
        return answer;
    }
};

// Whether a window's outer rectangle, frame included, stands in the middle of the screen.
inline bool CentredOnScreen(const QWidget* window)
{
    QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    QRect outer = window->frameGeometry();
    return outer.topLeft() == QPoint(screen.width() / 2 - outer.width() / 2, screen.height() / 2 - outer.height() / 2);
}

// Answers the next modal window (the next one `accepts`, when given) from a timer: records its
// text, lets `inspect` look at it, then presses `key` in it.
class ModalAnswerer {
public:
    explicit ModalAnswerer(Qt::Key key, std::function<void(QWidget*)> inspect = {},
                           std::function<bool(QWidget*)> accepts = {})
        : key_(key), inspect_(std::move(inspect)), accepts_(std::move(accepts))
    {
        QTimer::singleShot(0, &alive_, [this] { Poll(); });
    }
    QString text;
    QString title;
    bool centred = false;  // message boxes only

private:
    void Poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || (accepts_ && !accepts_(modal))) {
            QTimer::singleShot(10, &alive_, [this] { Poll(); });
            return;
        }
        title = modal->windowTitle();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            text = box->text();
            centred = QTest::qWaitFor([box] { return CentredOnScreen(box); }, 1000);
        }
        if (inspect_)
            inspect_(modal);
        QTest::keyClick(modal, key_);
    }
    Qt::Key key_;
    std::function<void(QWidget*)> inspect_;
    std::function<bool(QWidget*)> accepts_;
    QObject alive_;  // an answerer gone before its window came stops looking
};

inline bool IsMessageBox(QWidget* modal) { return qobject_cast<QMessageBox*>(modal) != nullptr; }

class MainWindowTest : public ::testing::Test {
protected:
    test::TempDir config, data, work;
    std::unique_ptr<ScriptedMain> window;

    void SetUp() override
    {
        ::setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
        ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);
    }

    void KnownUser()
    {
        std::filesystem::create_directories(config / "Dunvik");
        test::WriteAll(config / "Dunvik/HKEY_CURRENT_USER.reg",
                       "REGEDIT4\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Dunvik\\Dunvik]\n\"bWarningShown\"=dword:00000001\n"
                       "\"bShowSplash\"=dword:00000000\n\"bAssocIMG\"=dword:00000000\n");
    }

    ScriptedMain& Start(const QStringList& arguments = {})
    {
        window = std::make_unique<ScriptedMain>();
        window->FormCreate(arguments);
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        return *window;
    }

    std::string Archive(int entries)
    {
        test::ArchiveBuilder builder;
        for (int i = 0; i < entries; ++i)
            builder.Add("entry" + std::to_string(i) + ".txd", 1);
        return builder.Write(work.path());
    }

    void Select(std::initializer_list<int> rows)
    {
        window->editor.lbDisplay.DeselectAll();
        for (int row : rows)
            window->editor.lbDisplay.Select(row);
        window->ListSelectionChanged();
    }

    bool Enabled(QAction* item) { return item->isEnabled(); }
};

// Sends a drag that enters the window and drops there, as a file manager does; tells whether the
// window took it, then lets the work it queued run.
inline bool DropOn(QWidget& window, const std::vector<std::filesystem::path>& files)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const auto& file : files)
        urls.push_back(QUrl::fromLocalFile(QString::fromStdString(file.string())));
    data.setUrls(urls);
    QPoint at = window.rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    if (!enter.isAccepted())
        return false;
    QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
    QApplication::processEvents();
    return drop.isAccepted() && drop.dropAction() == Qt::CopyAction;
}

}  // namespace dunvik::test
