#pragma once
#include "archive/archive_entry.h"
#include "content/entry_content.h"
#include "usecases/check_game.h"
#include "usecases/model_textures.h"

#include <QFutureWatcher>
#include <QImage>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QThreadPool;
class QPlainTextEdit;
class QScrollArea;
class QStackedWidget;

namespace dunvik {

class ArchiveHost;

// What the preview took from one entry, read and parsed away from the window's thread.
struct PreviewLoad {
    int generation = 0;
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    std::optional<EntryContent> content;
    std::string error;  // the entry could not be read or is damaged
    // For a model: its textures beside the dictionary of the same name and, in a game folder, where
    // the game finds them.
    ModelTextures modelTextures;
    std::optional<GameModelTextures> gameTextures;
    std::string gameName;
};

// A texture's thumbnail or full picture, decoded away from the window's thread.
struct PreviewThumbnail {
    int texture = 0;
    int generation = 0;
    QImage image;
    QString error;
};

// How the full-size texture is drawn: fit to the view, or 1, 2 or 4 screen pixels a texture pixel.
enum class TextureZoom { Fit, One, Two, Four };

// The "Aperçu" window: not modal, it follows the main window's current row and shows what the
// entry holds: a dictionary's textures as thumbnails beside the chosen one at full size (zoomed to
// fit, 1:1, 2x or 4x, Ctrl+wheel, square pixels over a checkerboard, its name, size and format
// above it), with the dictionary's changes (replace, add, remove, rename, export; also from a right
// click on a thumbnail, and PNG files dropped on the window); a model's frames, geometries and
// needed textures, the other types' summaries, and the first 4 KiB in hexadecimal otherwise. It
// holds only the current entry's bytes; its decoding runs on a few threads of its own and is
// dropped when the row changes.
class PreviewWindow : public QWidget {
    Q_OBJECT
public:
    explicit PreviewWindow(ArchiveHost& host);
    ~PreviewWindow() override;

    // Reads the current row's entry, or says why there is none.
    void ShowCurrentRow();
    // The entry asked for last is shown, and so are the thumbnails decoded for it.
    bool Settled() const;

    QLabel* heading = nullptr;
    QStackedWidget* pages = nullptr;
    QPlainTextEdit* text = nullptr;
    QListWidget* textures = nullptr;
    QLabel* fullSize = nullptr;
    QLabel* details = nullptr;
    QComboBox* zoom = nullptr;
    QPushButton* replaceButton = nullptr;
    QPushButton* addButton = nullptr;
    QPushButton* removeButton = nullptr;
    QPushButton* renameButton = nullptr;
    QPushButton* exportButton = nullptr;

    // The dictionary's changes, as the buttons run them.
    void ReplaceTexture();
    void AddTextures();
    void RemoveTextures();
    void RenameTexture();
    // The chosen textures (all when none is chosen) as PNG files in a folder the user picks.
    void ExportTextures();
    // Puts the PNG files into the dictionary shown, after a question naming them.
    void PutDroppedFiles(const std::vector<std::string>& files);
    // The same actions, for a right click on a thumbnail; the menu deletes itself once closed.
    QMenu* TextureMenu();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowLoad(const PreviewLoad& load);
    void ShowText(const QString& content, bool fixedPitch = false);
    void ShowTextures();
    void ShowFullSize(int texture);
    void DrawFullSize();
    void CancelWork();
    QWidget* MakeDictionaryPage();
    // Puts the PNG files, each as the texture its name names.
    void PutFiles(const std::vector<std::string>& files);
    // The positions of the chosen thumbnails, in the dictionary's order.
    std::vector<std::size_t> ChosenTextures() const;
    // Runs a change of the shown dictionary's entry, then shows the new dictionary with `keep` chosen.
    void ChangeDictionary(const std::function<void(Archive&, std::int32_t)>& change, const std::string& status,
                          const std::string& keep);

    ArchiveHost& host_;
    int generation_ = 0;
    int shownGeneration_ = 0;
    int thumbnailsShown_ = 0;
    std::shared_ptr<const std::vector<std::uint8_t>> bytes_;
    EntryContent content_;
    QFutureWatcher<PreviewLoad>* load_ = nullptr;
    QFutureWatcher<PreviewThumbnail>* thumbnails_ = nullptr;
    QFutureWatcher<PreviewThumbnail>* full_ = nullptr;
    QScrollArea* fullSizeArea_ = nullptr;
    QImage fullImage_;        // the chosen texture, decoded
    int fullGeneration_ = 0;  // of the full picture asked for last
    bool fullPending_ = false;
    std::int32_t shownEntry_ = -1;
    std::string keepTexture_;  // chosen again once the new dictionary is shown (Windows-1252)
    // A few threads of the preview's own: thumbnails never take every core.
    QThreadPool* decoders_ = nullptr;
};

// Shows the main window's preview, made at its first use.
void ShowPreviewWindow(ArchiveHost& host);

// The first `limit` bytes as lines of an offset, 16 bytes in hexadecimal and their ASCII text.
QString HexDump(const std::vector<std::uint8_t>& bytes, std::size_t limit);

}  // namespace dunvik
