#include "preview_window.h"

#include "archive/entry_data.h"
#include "archive/text.h"
#include "archive_host.h"
#include "content/texture.h"
#include "platform/cp1252.h"
#include "window_helpers.h"

#include <QFontDatabase>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <numeric>

namespace dunvik {
namespace {

constexpr int ThumbnailSize = 64;
constexpr std::size_t HexShown = 4096;

QString Utf8(const std::string& text) { return QString::fromStdString(text); }

// The bytes as an image Qt can show: the decoded pixels copied.
QImage ToImage(const RgbaImage& image)
{
    QImage picture(reinterpret_cast<const uchar*>(image.pixels.data()), image.width, image.height, image.width * 4,
                   QImage::Format_RGBA8888);
    return picture.copy();
}

// Reads and parses the entry; for a model, also the texture names of `dictionary`, the entry of
// the same name as a texture dictionary. Runs away from the window's thread, on copies.
PreviewLoad Load(int generation, std::string dataFile, ArchiveEntry entry, std::optional<ArchiveEntry> dictionary)
{
    PreviewLoad load;
    load.generation = generation;
    try {
        auto bytes = std::make_shared<std::vector<std::uint8_t>>(EntryDataReader::ReadWholeFrom(dataFile, entry));
        load.bytes = bytes;
        load.content = ReadContent(*bytes);
    } catch (const ContentError& error) {
        load.content.reset();
        load.error = std::string("Entrée endommagée : ") + error.what();
        return load;
    } catch (const std::exception& error) {
        load.error = ErrorBoxText(error);
        return load;
    }
    if (load.content->type == ContentType::Model)
        load.modelTextures =
            CompareModelTextures(load.content->model, dictionary ? std::string(dictionary->Name()) : "",
                                 [&] { return EntryDataReader::ReadWholeFrom(dataFile, *dictionary); });
    return load;
}

// The texture over a checkerboard, which shows through where it is transparent.
QPixmap OverCheckerboard(const QImage& image)
{
    QPixmap picture(image.size());
    QPainter painter(&picture);
    const int square = 8;
    for (int y = 0; y < image.height(); y += square)
        for (int x = 0; x < image.width(); x += square)
            painter.fillRect(x, y, square, square, (x / square + y / square) % 2 ? QColor(204, 204, 204) : Qt::white);
    painter.drawImage(0, 0, image);
    return picture;
}

// The model's summary, each needed texture marked as found or missing in the dictionary of the
// same name; a dictionary that could not be read is told instead, and marks none.
QString ModelText(const PreviewLoad& load)
{
    const EntryContent& content = *load.content;
    QStringList lines;
    for (const SummaryLine& line : SummaryLines(content))
        if (line.part != SummaryPart::ModelTextures)
            lines << Utf8(line.text);
    const ModelTextures& textures = load.modelTextures;
    QString dictionary = Utf8(DisplayName(textures.dictionaryName));
    lines << QString("Textures nécessaires (%1) :").arg(textures.textures.size());
    if (textures.dictionaryName.empty())
        lines << "  (aucun dictionnaire de textures du même nom dans l'archive)";
    else if (!textures.dictionaryRead)
        lines << "  Dictionnaire de textures " + dictionary + " " + Utf8(textures.dictionaryError);
    for (const ModelTextures::Texture& texture : textures.textures) {
        QString name = Utf8(DisplayName(texture.name));
        if (!textures.dictionaryRead)
            lines << "  " + name;
        else if (texture.missing)
            lines << "  " + name + "  MANQUANTE dans " + dictionary;
        else
            lines << "  " + name + "  (dans " + dictionary + ")";
    }
    return lines.join('\n');
}

}  // namespace

QString HexDump(const std::vector<std::uint8_t>& bytes, std::size_t limit)
{
    QString dump;
    std::size_t shown = std::min(bytes.size(), limit);
    for (std::size_t line = 0; line < shown; line += 16) {
        QString hex, ascii;
        for (std::size_t i = line; i < line + 16; ++i) {
            if (i < shown) {
                hex += QString("%1 ").arg(bytes[i], 2, 16, QChar('0')).toUpper();
                ascii += bytes[i] >= 0x20 && bytes[i] < 0x7F ? QChar(bytes[i]) : QChar('.');
            } else {
                hex += "   ";
            }
        }
        dump += QString("%1  ").arg(line, 8, 16, QChar('0')).toUpper() + hex + " " + ascii + "\n";
    }
    return dump;
}

PreviewWindow::PreviewWindow(ArchiveHost& host) : QWidget(&host.Window(), Qt::Window), host_(host)
{
    setObjectName("previewWindow");
    setWindowTitle("Aperçu");
    resize(560, 480);
    KeepAsToolWindow(this, host.WindowPlaces(), "Preview");
    heading = new QLabel(this);
    pages = new QStackedWidget(this);
    text = new QPlainTextEdit(pages);
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::NoWrap);
    auto* split = new QSplitter(Qt::Vertical, pages);
    textures = new QListWidget(split);
    textures->setViewMode(QListView::IconMode);
    textures->setIconSize(QSize(ThumbnailSize, ThumbnailSize));
    textures->setGridSize(QSize(ThumbnailSize + 60, ThumbnailSize + 44));
    textures->setResizeMode(QListView::Adjust);
    textures->setMovement(QListView::Static);
    textures->setWordWrap(true);
    fullSizeArea_ = new QScrollArea(split);
    fullSize = new QLabel(fullSizeArea_);
    fullSize->setAlignment(Qt::AlignCenter);
    fullSizeArea_->setWidget(fullSize);
    fullSizeArea_->setWidgetResizable(true);
    pages->addWidget(text);
    pages->addWidget(split);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(pages, 1);

    load_ = new QFutureWatcher<PreviewLoad>(this);
    connect(load_, &QFutureWatcher<PreviewLoad>::finished, this, [this] {
        if (!load_->isCanceled() && load_->future().resultCount() == 1)
            ShowLoad(load_->result());
    });
    thumbnails_ = new QFutureWatcher<PreviewThumbnail>(this);
    connect(thumbnails_, &QFutureWatcher<PreviewThumbnail>::resultReadyAt, this, [this](int at) {
        PreviewThumbnail thumbnail = thumbnails_->resultAt(at);
        ++thumbnailsShown_;
        QListWidgetItem* item = textures->item(thumbnail.texture);
        if (!item)
            return;
        if (thumbnail.error.isEmpty())
            item->setIcon(QIcon(OverCheckerboard(thumbnail.image)));
        else
            item->setToolTip(thumbnail.error);
    });
    connect(textures, &QListWidget::currentRowChanged, this, [this](int row) { ShowFullSize(row); });

    // The window follows the current row, and the list as it is rebuilt.
    auto follow = [this] {
        if (isVisible())
            ShowCurrentRow();
    };
    connect(&host, &ArchiveHost::CurrentEntryChanged, this, follow);
}

PreviewWindow::~PreviewWindow() { CancelWork(); }

void PreviewWindow::CancelWork()
{
    load_->cancel();
    thumbnails_->cancel();
}

bool PreviewWindow::Settled() const
{
    return shownGeneration_ == generation_ &&
           (content_.type != ContentType::TextureDictionary ||
            thumbnailsShown_ == static_cast<int>(content_.dictionary.textures.size()));
}

void PreviewWindow::ShowCurrentRow()
{
    CancelWork();
    ++generation_;
    bytes_.reset();
    content_ = EntryContent();
    std::int32_t index = host_.CurrentEntry();
    if (index < 0) {
        heading->setText("Aucune entrée choisie.");
        ShowText("");
        shownGeneration_ = generation_;
        return;
    }
    const Archive& archive = *host_.Opened();
    const ArchiveEntry& entry = archive.Entry(index);
    std::string name(entry.Name());
    heading->setText(QString("#%1  %2  (%3)").arg(index).arg(Utf8(DisplayName(name))).arg(Utf8(SizeColumn(entry))));
    std::optional<ArchiveEntry> dictionary;
    if (std::optional<std::int32_t> found = DictionaryOfModel(archive, index))
        dictionary = archive.Entry(*found);
    ShowText("Lecture...");
    load_->setFuture(QtConcurrent::run(Load, generation_, archive.ImgFile(), entry, dictionary));
}

void PreviewWindow::ShowText(const QString& content, bool fixedPitch)
{
    text->setFont(fixedPitch ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : font());
    text->setPlainText(content);
    pages->setCurrentWidget(text);
}

void PreviewWindow::ShowLoad(const PreviewLoad& load)
{
    if (load.generation != generation_)
        return;
    shownGeneration_ = generation_;
    if (!load.content) {
        ShowText(Utf8(load.error));
        return;
    }
    bytes_ = load.bytes;
    content_ = *load.content;
    switch (content_.type) {
    case ContentType::TextureDictionary: ShowTextures(); break;
    case ContentType::Model: ShowText(ModelText(load)); break;
    case ContentType::Unknown:
        ShowText(Utf8(Summary(content_).front()) + "\n\n" + HexDump(*bytes_, HexShown), true);
        break;
    default: {
        QStringList lines;
        for (const std::string& line : Summary(content_))
            lines << Utf8(line);
        ShowText(lines.join('\n'));
        break;
    }
    }
}

void PreviewWindow::ShowTextures()
{
    textures->clear();
    fullSize->clear();
    thumbnailsShown_ = 0;
    QPixmap blank(ThumbnailSize, ThumbnailSize);
    blank.fill(Qt::transparent);
    for (const TextureInfo& texture : content_.dictionary.textures) {
        QString label = Utf8(DisplayName(texture.name)) + "\n" +
                        (texture.problem.empty()
                             ? QString("%1x%2 %3").arg(texture.width).arg(texture.height).arg(Utf8(FormatName(texture)))
                             : QString("illisible"));
        textures->addItem(new QListWidgetItem(QIcon(blank), label));
    }
    pages->setCurrentIndex(1);
    // Thumbnails are decoded on every thread of the pool, in the grid's order, so that those in view
    // come first.
    QList<int> order(static_cast<qsizetype>(content_.dictionary.textures.size()));
    std::iota(order.begin(), order.end(), 0);
    thumbnails_->setFuture(
        QtConcurrent::mapped(std::move(order), [bytes = bytes_, list = content_.dictionary.textures](int texture) {
            PreviewThumbnail thumbnail;
            thumbnail.texture = texture;
            try {
                thumbnail.image =
                    ToImage(DecodeTextureReduced(*bytes, list[static_cast<std::size_t>(texture)], ThumbnailSize * 2))
                        .scaled(ThumbnailSize, ThumbnailSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            } catch (const std::exception& error) {
                thumbnail.error = Utf8(ErrorBoxText(error));
            }
            return thumbnail;
        }));
}

void PreviewWindow::ShowFullSize(int texture)
{
    if (!bytes_ || texture < 0 || static_cast<std::size_t>(texture) >= content_.dictionary.textures.size()) {
        fullSize->clear();
        return;
    }
    try {
        fullSize->setPixmap(OverCheckerboard(
            ToImage(DecodeTexture(*bytes_, content_.dictionary.textures[static_cast<std::size_t>(texture)]))));
    } catch (const std::exception& error) {
        fullSize->setText(Utf8(ErrorBoxText(error)));
    }
}

void ShowPreviewWindow(ArchiveHost& host)
{
    auto* window = host.Window().findChild<PreviewWindow*>(QString(), Qt::FindDirectChildrenOnly);
    if (!window)
        window = new PreviewWindow(host);
    PresentToolWindow(window, &host.Window());
    window->ShowCurrentRow();
}

}  // namespace dunvik
