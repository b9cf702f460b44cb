#include "archive.h"

#include "platform/collation.h"
#include "platform/file.h"
#include "text.h"

#include <chrono>

namespace dunvik {

const char* const PublisherLabel = "Atelier Dunvik";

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
    Archive.DirFile = DirPathFor(Archive.ImgFile);
    if (!FileExists(Archive.DirFile)) {
        std::string missing = Archive.DirFile;
        Archive = TGTA3Archive{};
        ui_.ShowError("Impossibler de trouver le fichier DIR!\n\n[" + missing + "]");
        return;
    }
    try {
        File dir = File::OpenRead(Archive.DirFile);
        auto count = static_cast<std::int32_t>(dir.Size() / static_cast<std::int64_t>(sizeof(TDirEntry)));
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
    OpenChosenArchive(chosen.front());
}

void ArchiveEditor::OpenChosenArchive(const std::string& path)
{
    Options.LastOpenDir = FolderOf(path);
    DoOpenArchive(path);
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
