#pragma once
#include "archive/archive_entry.h"
#include "content/entry_content.h"
#include "usecases/model_textures.h"

#include <QFutureWatcher>
#include <QImage>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QListWidget;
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
    // For a model: its textures beside the dictionary of the same name.
    ModelTextures modelTextures;
};

// A texture's thumbnail, decoded away from the window's thread.
struct PreviewThumbnail {
    int texture = 0;
    QImage image;
    QString error;
};

// The "Aperçu" window: not modal, it follows the main window's current row and shows what the
// entry holds: a dictionary's textures as thumbnails (one at full size when clicked), a model's
// frames, geometries and needed textures, the other types' summaries, and the first 4 KiB in
// hexadecimal otherwise. It holds only the current entry's bytes.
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

private:
    void ShowLoad(const PreviewLoad& load);
    void ShowText(const QString& content, bool fixedPitch = false);
    void ShowTextures();
    void ShowFullSize(int texture);
    void CancelWork();

    ArchiveHost& host_;
    int generation_ = 0;
    int shownGeneration_ = 0;
    int thumbnailsShown_ = 0;
    std::shared_ptr<const std::vector<std::uint8_t>> bytes_;
    EntryContent content_;
    QFutureWatcher<PreviewLoad>* load_ = nullptr;
    QFutureWatcher<PreviewThumbnail>* thumbnails_ = nullptr;
    QScrollArea* fullSizeArea_ = nullptr;
};

// Shows the main window's preview, made at its first use.
void ShowPreviewWindow(ArchiveHost& host);

// The first `limit` bytes as lines of an offset, 16 bytes in hexadecimal and their ASCII text.
QString HexDump(const std::vector<std::uint8_t>& bytes, std::size_t limit);

}  // namespace dunvik
