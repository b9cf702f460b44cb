#include "archive.h"

#include "platform/collation.h"
#include "platform/file.h"
#include "text.h"

#include <chrono>

namespace dunvik {

const char* const PublisherLabel = "Atelier Dunvik";

namespace {

// Why a pair of paths cannot be opened as an archive; empty when it can.
std::string RefusalToOpen(const std::string& imgPath, const std::string& dirPath)
{
    if (!FileExists(dirPath))
        return "Impossibler de trouver le fichier DIR!\n\n[" + dirPath + "]";
    std::optional<FileIdentity> img = IdentityOf(imgPath);
    if (img && !FileExists(imgPath))
        return "Le fichier IMG n'est pas un fichier ordinaire.\n\n[" + imgPath + "]";
    if (img && img == IdentityOf(dirPath))
        return "Le fichier IMG et le fichier DIR sont le même fichier.\n\n[" + imgPath + "]";
    return {};
}

}  // namespace

ArchiveEditor::ArchiveEditor(FrontEnd& ui, TOptions& options)
    : Options(options),
      ui_(ui),
      random_(static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()))
{
}

ArchiveEditor::~ArchiveEditor() = default;

void ArchiveEditor::DoOpenArchive(std::string path)
{
    BusyState busy(ui_);
    CloseArchive();
    Archive.ImgFile = std::move(path);
    Archive.DirFile = FindFileIgnoringAsciiCase(DirPathFor(Archive.ImgFile));
    if (std::string refusal = RefusalToOpen(Archive.ImgFile, Archive.DirFile); !refusal.empty()) {
        Archive = TGTA3Archive{};
        ui_.ShowError(refusal);
        return;
    }
    try {
        File dir = File::OpenRead(Archive.DirFile);
        std::int64_t records = dir.Size() / static_cast<std::int64_t>(sizeof(TDirEntry));
        if (records > MaxEntryCount) {
            std::string path = Archive.DirFile;
            Archive = TGTA3Archive{};
            ui_.ShowError("Fichier DIR trop grand : une archive compte au plus " + std::to_string(MaxEntryCount) +
                          " entrées.\n\n[" + path + "]");
            return;
        }
        auto count = static_cast<std::int32_t>(records);
        Archive.Entries.assign(static_cast<std::size_t>(count), TDirEntry{});
        Archive.Count = count;
        dir.ReadExact(Archive.Entries.data(), Archive.Entries.size() * sizeof(TDirEntry));
        dir.Close();
    } catch (...) {
        Archive = TGTA3Archive{};  // closed, as the close step above left it
        throw;
    }
    Archive.Loaded = true;
    UpdateDisplay();
    ui_.SetCaption("Dunvik - " + FileNameOf(Archive.ImgFile) + " - " + PublisherLabel);
    ui_.Status("Archive chargée.");
}

void ArchiveEditor::OpenArchive()
{
    OpenFileRequest request;
    request.title = "Ouvrir...";
    request.filter = "Archive GTA (*.img)|*.img";
    request.initialDir = Options.LastOpenDir;
    std::vector<std::string> chosen = ui_.OpenFiles(request);
    if (chosen.empty())
        return;
    Options.LastOpenDir = FolderOf(chosen.front());
    DoOpenArchive(chosen.front());
}

void ArchiveEditor::CloseArchive()
{
    Archive.Loaded = false;
    Archive.ImgFile.clear();
    Archive.DirFile.clear();
    Archive.Count = 0;
    Archive.Entries.clear();
    Archive.Entries.shrink_to_fit();
    lbDisplay.Clear();
    ui_.ListRebuilt();
    ui_.SetCaption(std::string("Dunvik - ") + PublisherLabel);
    ui_.Status("Archive fermée.");
    ui_.SetCountPanel("");
}

}  // namespace dunvik
