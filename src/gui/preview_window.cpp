#include "preview_window.h"

#include "archive/archive_error.h"
#include "archive/entry_data.h"
#include "archive/text.h"
#include "archive_host.h"
#include "content/texture.h"
#include "game/game_folder.h"
#include "platform/ascii.h"
#include "platform/cp1252.h"
#include "platform/file.h"
#include "usecases/edit_textures.h"
#include "usecases/export_textures.h"
#include "window_helpers.h"

#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QThread>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtConcurrent/QtConcurrentMap>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <numeric>

namespace dunvik {
namespace {

constexpr int ThumbnailSize = 64;
// The longest side of a texture shown at full size; a larger one is shown reduced to it.
constexpr int LargestShown = 4096;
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
    if (load.content->type != ContentType::Model)
        return load;
    load.modelTextures = CompareModelTextures(load.content->model, dictionary ? std::string(dictionary->Name()) : "",
                                              [&] { return EntryDataReader::ReadWholeFrom(dataFile, *dictionary); });
    // In a game folder, the game's own rule: the dictionary of the model's IDE line, its parents and,
    // for a vehicle, the shared dictionaries.
    try {
        if (std::optional<GameFolder> folder = GameFolderAround(dataFile)) {
            load.gameName = GameName(folder->game);
            std::string name(entry.Name());
            LoadedGame game = LoadGame(std::move(*folder), LoadParts::Definitions);
            load.gameTextures =
                TexturesAsTheGameFindsThem(game, name.substr(0, name.find('.')), load.content->model.textures);
        }
    } catch (const std::exception&) {
        load.gameTextures.reset();  // the archive's own view stays, as outside a game folder
    }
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

// The model's summary, each needed texture marked as found or not: in a game folder where the game
// finds it (a missing one is said so for the game), else in the dictionary of the same name, saying
// that only that one was looked in; a dictionary that could not be read is told instead, and marks none.
QString ModelText(const PreviewLoad& load)
{
    const EntryContent& content = *load.content;
    QStringList lines;
    for (const SummaryLine& line : SummaryLines(content))
        if (line.part != SummaryPart::ModelTextures)
            lines << Utf8(line.text);
    const ModelTextures& textures = load.modelTextures;
    lines << QString("Textures nécessaires (%1) :").arg(textures.textures.size());
    if (load.gameTextures && load.gameTextures->defined) {
        const GameModelTextures& game = *load.gameTextures;
        lines << Utf8("  (comme " + load.gameName + " les cherche, pour l'ID " + std::to_string(game.id) + " : " +
                      game.lookedIn + ")");
        if (!game.problem.empty())
            lines << "  " + Utf8(game.problem);
        for (const GameModelTextures::Texture& texture : game.textures) {
            QString name = Utf8(DisplayName(texture.name));
            if (!game.problem.empty())
                lines << "  " + name;
            else if (texture.heldBy.empty())
                lines << "  " + name + "  MANQUANTE pour le jeu : ni dans " + Utf8(game.lookedIn);
            else
                lines << "  " + name + "  (dans " + Utf8(texture.heldBy) + ")";
        }
        return lines.join('\n');
    }
    QString dictionary = Utf8(DisplayName(textures.dictionaryName));
    if (textures.dictionaryName.empty())
        lines << "  (aucun dictionnaire de textures du même nom dans l'archive)";
    else if (!textures.dictionaryRead)
        lines << "  Dictionnaire de textures " + dictionary + " " + Utf8(textures.dictionaryError);
    else
        lines << Utf8(load.gameTextures ? "  (aucune ligne IDE de " + load.gameName +
                                              " ne définit ce modèle : seul le dictionnaire du même nom est cherché)"
                                        : std::string("  (hors d'un dossier de jeu : seul le dictionnaire du même nom "
                                                      "est cherché ; le jeu peut prendre une texture dans un "
                                                      "dictionnaire parent ou partagé)"));
    for (const ModelTextures::Texture& texture : textures.textures) {
        QString name = Utf8(DisplayName(texture.name));
        if (!textures.dictionaryRead)
            lines << "  " + name;
        else if (texture.missing)
            lines << "  " + name + "  pas dans " + dictionary;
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
    heading->setWordWrap(true);
    pages = new QStackedWidget(this);
    text = new QPlainTextEdit(pages);
    text->setReadOnly(true);
    // Long lines (a frame's, a damage message, the hexadecimal column) are wrapped, never cut.
    text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    pages->addWidget(text);
    pages->addWidget(MakeDictionaryPage());
    setAcceptDrops(true);
    decoders_ = new QThreadPool(this);
    decoders_->setMaxThreadCount(std::clamp(QThread::idealThreadCount() / 2, 1, 4));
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
        if (thumbnail.generation != generation_)
            return;
        ++thumbnailsShown_;
        QListWidgetItem* item = textures->item(thumbnail.texture);
        if (!item)
            return;
        if (thumbnail.error.isEmpty())
            item->setIcon(QIcon(OverCheckerboard(thumbnail.image)));
        else
            item->setToolTip(thumbnail.error);
    });
    full_ = new QFutureWatcher<PreviewThumbnail>(this);
    connect(full_, &QFutureWatcher<PreviewThumbnail>::finished, this, [this] {
        if (full_->isCanceled() || full_->future().resultCount() != 1)
            return;
        PreviewThumbnail picture = full_->result();
        if (picture.generation != fullGeneration_)
            return;
        fullPending_ = false;
        fullImage_ = picture.image;
        if (fullImage_.isNull())
            fullSize->setText(picture.error);
        else
            DrawFullSize();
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
    full_->cancel();
    ++fullGeneration_;
    fullPending_ = false;
}

bool PreviewWindow::Settled() const
{
    return shownGeneration_ == generation_ && !fullPending_ &&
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
    shownEntry_ = index;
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
    case ContentType::TextureDictionary: {
        // Above the thumbnails, the type and game lines a model's text begins with.
        QString lines;
        for (const SummaryLine& line : SummaryLines(content_))
            if (line.part == SummaryPart::Type || line.part == SummaryPart::Game)
                lines += "\n" + Utf8(line.text);
        heading->setText(heading->text() + lines);
        ShowTextures();
        break;
    }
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
    fullImage_ = QImage();
    details->clear();
    thumbnailsShown_ = 0;
    QPixmap blank(ThumbnailSize, ThumbnailSize);
    blank.fill(Qt::transparent);
    int keep = -1;
    for (const TextureInfo& texture : content_.dictionary.textures) {
        QString label = Utf8(DisplayName(texture.name)) + "\n" +
                        (texture.problem.empty()
                             ? QString("%1x%2 %3").arg(texture.width).arg(texture.height).arg(Utf8(FormatName(texture)))
                             : QString("illisible"));
        if (!keepTexture_.empty() && EqualsIgnoringAsciiCase(texture.name, keepTexture_))
            keep = textures->count();
        textures->addItem(new QListWidgetItem(QIcon(blank), label));
    }
    keepTexture_.clear();
    bool editable = IsPcPlatform(content_.dictionary.platform) || content_.dictionary.textures.empty();
    for (QPushButton* button : {replaceButton, addButton, removeButton, renameButton})
        button->setEnabled(editable);
    pages->setCurrentIndex(1);
    // Thumbnails are decoded reduced on the preview's few threads, in the grid's order, so that those
    // in view come first; a new row drops them.
    QList<int> order(static_cast<qsizetype>(content_.dictionary.textures.size()));
    std::iota(order.begin(), order.end(), 0);
    thumbnails_->setFuture(QtConcurrent::mapped(
        decoders_, std::move(order),
        [bytes = bytes_, list = content_.dictionary.textures, generation = generation_](int texture) {
            PreviewThumbnail thumbnail;
            thumbnail.texture = texture;
            thumbnail.generation = generation;
            try {
                thumbnail.image =
                    ToImage(DecodeTextureReduced(*bytes, list[static_cast<std::size_t>(texture)], ThumbnailSize * 2))
                        .scaled(ThumbnailSize, ThumbnailSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            } catch (const std::exception& error) {
                thumbnail.error = Utf8(ErrorBoxText(error));
            }
            return thumbnail;
        }));
    if (textures->count() > 0)
        textures->setCurrentRow(keep >= 0 ? keep : 0);
}

void PreviewWindow::ShowFullSize(int texture)
{
    full_->cancel();
    ++fullGeneration_;
    fullPending_ = false;
    fullImage_ = QImage();
    fullSize->clear();
    if (!bytes_ || texture < 0 || static_cast<std::size_t>(texture) >= content_.dictionary.textures.size()) {
        details->clear();
        return;
    }
    const TextureInfo& info = content_.dictionary.textures[static_cast<std::size_t>(texture)];
    details->setText(info.problem.empty()
                         ? QString("%1  %2x%3  %4  %5 niveau(x)%6")
                               .arg(Utf8(DisplayName(info.name)))
                               .arg(info.width)
                               .arg(info.height)
                               .arg(Utf8(FormatName(info)))
                               .arg(info.mipmaps)
                               .arg(QString(info.hasAlpha && DrawnWithAlpha(info) ? "  alpha" : "") +
                                    (std::max(info.width, info.height) > LargestShown ? "  (montrée réduite)" : ""))
                         : Utf8(DisplayName(info.name)) + "  " + Utf8(info.problem));
    // Decoded away from the window's thread: a large texture never holds the window up; one larger
    // than the view can show is decoded reduced, so that a hostile 8192x16384 texture takes tens
    // of megabytes, not a gigabyte.
    fullPending_ = true;
    full_->setFuture(QtConcurrent::run(decoders_, [bytes = bytes_, info, generation = fullGeneration_] {
        PreviewThumbnail picture;
        picture.generation = generation;
        try {
            picture.image = ToImage(DecodeTextureReduced(*bytes, info, LargestShown));
        } catch (const std::exception& error) {
            picture.error = Utf8(ErrorBoxText(error));
        }
        return picture;
    }));
}

void PreviewWindow::DrawFullSize()
{
    if (fullImage_.isNull())
        return;
    QSize view = fullSizeArea_->viewport()->size();
    double factor = 1;
    switch (static_cast<TextureZoom>(zoom->currentIndex())) {
    case TextureZoom::Fit:
        factor = std::min(double(view.width()) / fullImage_.width(), double(view.height()) / fullImage_.height());
        break;
    case TextureZoom::One: factor = 1; break;
    case TextureZoom::Two: factor = 2; break;
    case TextureZoom::Four: factor = 4; break;
    }
    // At most 8192 screen pixels a side, whatever the zoom asks.
    factor = std::min({factor, 8192.0 / fullImage_.width(), 8192.0 / fullImage_.height()});
    QSize size(std::max(1, int(fullImage_.width() * factor)), std::max(1, int(fullImage_.height() * factor)));
    // Square pixels: a texture pixel is a block of screen pixels, never blurred; a picture larger than
    // the view is reduced smoothly.
    QImage scaled = size == fullImage_.size()
                        ? fullImage_
                        : fullImage_.scaled(size, Qt::IgnoreAspectRatio,
                                            factor >= 1 ? Qt::FastTransformation : Qt::SmoothTransformation);
    fullSize->setPixmap(OverCheckerboard(scaled));
}

QWidget* PreviewWindow::MakeDictionaryPage()
{
    auto* page = new QWidget(pages);
    auto* buttons = new QHBoxLayout;
    auto button = [&](const char* label, const char* name, void (PreviewWindow::*action)()) {
        auto* made = new QPushButton(label, page);
        made->setObjectName(name);
        made->setAutoDefault(false);
        connect(made, &QPushButton::clicked, this, action);
        buttons->addWidget(made);
        return made;
    };
    replaceButton = button("Remplacer...", "replaceTexture", &PreviewWindow::ReplaceTexture);
    addButton = button("Ajouter...", "addTextures", &PreviewWindow::AddTextures);
    removeButton = button("Supprimer", "removeTextures", &PreviewWindow::RemoveTextures);
    renameButton = button("Renommer...", "renameTexture", &PreviewWindow::RenameTexture);
    exportButton = button("Exporter...", "exportTextures", &PreviewWindow::ExportTextures);
    buttons->addStretch(1);
    zoom = new QComboBox(page);
    zoom->addItems({"Ajuster", "1:1", "2x", "4x"});
    zoom->setToolTip("Taille de la texture (Ctrl+molette)");
    connect(zoom, &QComboBox::currentIndexChanged, this, [this] { DrawFullSize(); });
    buttons->addWidget(zoom);

    auto* split = new QSplitter(Qt::Horizontal, page);
    textures = new QListWidget(split);
    textures->setViewMode(QListView::IconMode);
    textures->setIconSize(QSize(ThumbnailSize, ThumbnailSize));
    textures->setGridSize(QSize(ThumbnailSize + 60, ThumbnailSize + 44));
    textures->setResizeMode(QListView::Adjust);
    textures->setMovement(QListView::Static);
    textures->setWordWrap(true);
    textures->setSelectionMode(QAbstractItemView::ExtendedSelection);
    textures->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(textures, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        if (QListWidgetItem* item = textures->itemAt(at); item && !item->isSelected())
            textures->setCurrentItem(item);
        TextureMenu()->popup(textures->viewport()->mapToGlobal(at));
    });
    auto* view = new QWidget(split);
    auto* viewLayout = new QVBoxLayout(view);
    viewLayout->setContentsMargins(0, 0, 0, 0);
    details = new QLabel(view);
    details->setTextInteractionFlags(Qt::TextSelectableByMouse);
    fullSizeArea_ = new QScrollArea(view);
    fullSize = new QLabel(fullSizeArea_);
    fullSize->setAlignment(Qt::AlignCenter);
    fullSizeArea_->setWidget(fullSize);
    fullSizeArea_->setWidgetResizable(true);
    fullSizeArea_->viewport()->installEventFilter(this);
    viewLayout->addWidget(details);
    viewLayout->addWidget(fullSizeArea_, 1);
    // The full-size texture takes the window's space; the thumbnails a column beside it.
    split->addWidget(textures);
    split->addWidget(view);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setSizes({ThumbnailSize * 3 + 200, 400});
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(buttons);
    layout->addWidget(split, 1);
    return page;
}

QMenu* PreviewWindow::TextureMenu()
{
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (QPushButton* button : {replaceButton, addButton, removeButton, renameButton, exportButton}) {
        QAction* action = menu->addAction(button->text());
        action->setEnabled(button->isEnabled());
        connect(action, &QAction::triggered, button, &QPushButton::click);
    }
    return menu;
}

bool PreviewWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == fullSizeArea_->viewport()) {
        if (event->type() == QEvent::Resize && zoom->currentIndex() == static_cast<int>(TextureZoom::Fit))
            DrawFullSize();
        if (event->type() == QEvent::Wheel) {
            auto* wheel = static_cast<QWheelEvent*>(event);
            if (wheel->modifiers() & Qt::ControlModifier) {
                int step = wheel->angleDelta().y() > 0 ? 1 : wheel->angleDelta().y() < 0 ? -1 : 0;
                zoom->setCurrentIndex(std::clamp(zoom->currentIndex() + step, 0, zoom->count() - 1));
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

std::vector<std::size_t> PreviewWindow::ChosenTextures() const
{
    std::vector<std::size_t> chosen;
    for (int row = 0; row < textures->count(); ++row)
        if (textures->item(row)->isSelected())
            chosen.push_back(static_cast<std::size_t>(row));
    return chosen;
}

void PreviewWindow::ChangeDictionary(const std::function<void(Archive&, std::int32_t)>& change,
                                     const std::string& status, const std::string& keep)
{
    std::int32_t index = shownEntry_;
    if (index < 0 || content_.type != ContentType::TextureDictionary)
        return;
    keepTexture_ = keep;
    host_.ChangeArchive([&](Archive& archive) { change(archive, index); }, status);
}

namespace {

OpenFileRequest PngRequest(const std::string& title, bool several)
{
    OpenFileRequest request;
    request.title = title;
    request.filter = "Images PNG (*.png)|*.png";
    request.multiSelect = several;
    return request;
}

}  // namespace

void PreviewWindow::ReplaceTexture()
{
    std::vector<std::size_t> chosen = ChosenTextures();
    if (chosen.size() != 1)
        return;
    std::string name = content_.dictionary.textures[chosen[0]].name;
    std::vector<std::string> files =
        host_.Dialogs().OpenFiles(PngRequest("Remplacer la texture '" + DisplayName(name) + "'...", false));
    if (files.empty())
        return;
    ChangeDictionary(
        [&](Archive& archive, std::int32_t index) {
            PutTextures(archive, index, {{files.front(), name}}, {});
        },
        "Texture remplacée.", name);
}

void PreviewWindow::AddTextures()
{
    std::vector<std::string> files = host_.Dialogs().OpenFiles(PngRequest("Ajouter des textures...", true));
    if (files.empty())
        return;
    PutFiles(files);
}

void PreviewWindow::PutFiles(const std::vector<std::string>& files)
{
    ChangeDictionary(
        [&](Archive& archive, std::int32_t index) {
            std::vector<TextureFile> named = TextureFiles(files);
            keepTexture_ = named.back().name;  // the last one put is shown
            PutTextures(archive, index, named, {});
        },
        "Texture(s) mise(s) dans le dictionnaire.", "");
}

void PreviewWindow::RemoveTextures()
{
    std::vector<std::size_t> chosen = ChosenTextures();
    if (chosen.empty())
        return;
    std::vector<std::string> names;
    for (std::size_t position : chosen)
        names.push_back(content_.dictionary.textures[position].name);
    std::string question = names.size() == 1 ? "Supprimer la texture '" + DisplayName(names[0]) + "' ?"
                                             : "Supprimer les " + std::to_string(names.size()) + " textures choisies ?";
    if (host_.Confirm(question) != Answer::Yes)
        return;
    ChangeDictionary([&](Archive& archive, std::int32_t index) { dunvik::RemoveTextures(archive, index, names); },
                     "Texture(s) supprimée(s).", "");
}

void PreviewWindow::RenameTexture()
{
    std::vector<std::size_t> chosen = ChosenTextures();
    if (chosen.size() != 1)
        return;
    std::string name = content_.dictionary.textures[chosen[0]].name;
    std::optional<std::string> answer =
        host_.Dialogs().PromptText("Renommer la texture", "Nouveau nom :", Cp1252ToUtf8(name));
    if (!answer || answer->empty())
        return;
    ChangeDictionary(
        [&](Archive& archive, std::int32_t index) {
            std::string newName = NameToCp1252(*answer);
            keepTexture_ = newName;
            dunvik::RenameTexture(archive, index, name, newName);
        },
        "Texture renommée.", "");
}

void PreviewWindow::ExportTextures()
{
    std::int32_t index = shownEntry_;
    const Archive* archive = host_.Opened();
    if (index < 0 || !archive || content_.type != ContentType::TextureDictionary)
        return;
    std::optional<std::string> folder = host_.Dialogs().BrowseForFolder("", "Exporter les textures en PNG");
    if (!folder)
        return;
    std::vector<std::size_t> chosen = ChosenTextures();
    host_.Guarded([&] {
        std::vector<TextureProblem> problems =
            dunvik::ExportTextures(*archive, index, *folder == "/" ? *folder : *folder + "/", chosen);
        if (!problems.empty()) {
            std::string text;
            for (const TextureProblem& problem : problems)
                text +=
                    (text.empty() ? "" : "\n") + ("Texture '" + DisplayName(problem.name) + "' : " + problem.reason);
            throw ArchiveError(ArchiveError::Kind::Refused, text);
        }
        host_.Status("Texture(s) extraite(s).");
    });
}

namespace {

// The local PNG files a drag brings; none when anything else comes with them.
std::vector<std::string> DroppedPngFiles(const QMimeData* data)
{
    std::vector<std::string> files;
    if (!data->hasUrls())
        return files;
    for (const QUrl& url : data->urls()) {
        QString path = url.toLocalFile();
        if (path.isEmpty() || QFileInfo(path).suffix().compare("png", Qt::CaseInsensitive) != 0)
            return {};
        files.push_back(path.toStdString());
    }
    return files;
}

}  // namespace

void PreviewWindow::dragEnterEvent(QDragEnterEvent* event)
{
    if (content_.type == ContentType::TextureDictionary && addButton->isEnabled() &&
        !DroppedPngFiles(event->mimeData()).empty()) {
        event->setDropAction(Qt::CopyAction);
        event->accept();
    }
}

void PreviewWindow::dropEvent(QDropEvent* event)
{
    std::vector<std::string> files = DroppedPngFiles(event->mimeData());
    if (files.empty() || content_.type != ContentType::TextureDictionary)
        return;
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // The question comes once the drag is over, as the main window's drops do.
    QMetaObject::invokeMethod(
        this, [this, files] { PutDroppedFiles(files); }, Qt::QueuedConnection);
}

void PreviewWindow::PutDroppedFiles(const std::vector<std::string>& files)
{
    std::string names;
    for (const std::string& file : files)
        names += (names.empty() ? "" : ", ") + FileNameOf(file);
    const Archive* archive = host_.Opened();
    if (!archive || shownEntry_ < 0)
        return;
    std::string dictionary = DisplayName(archive->Entry(shownEntry_).Name());
    if (host_.Confirm("Mettre dans le dictionnaire '" + dictionary + "' : " + names + " ?") != Answer::Yes)
        return;
    PutFiles(files);
}

void ShowPreviewWindow(ArchiveHost& host)
{
    auto* window = host.Window().findChild<PreviewWindow*>(QString(), Qt::FindDirectChildrenOnly);
    if (!window)
        window = new PreviewWindow(host);
    PresentToolWindow(window, host.Window());
    window->ShowCurrentRow();
}

}  // namespace dunvik
