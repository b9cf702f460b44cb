// Feeds arbitrary bytes through opening, both list orders, the rows, the search and the check: as
// a directory file beside an empty data file, and as the directory of a one-file archive after its
// "VER2" mark.
#include "archive/dir_entry.h"
#include "archive/text.h"
#include "editor/archive_editor.h"
#include "platform/file.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

const std::string& Folder()
{
    static const std::string folder = [] {
        char pattern[] = "/tmp/dunvik-fuzz-XXXXXX";
        return std::string(::mkdtemp(pattern));
    }();
    return folder;
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    dunvik::File file = dunvik::File::Create(path);
    file.Write(bytes.data(), bytes.size());
}

// Opens the archive in both orders; `opens` says whether it must open, when that is known, and
// `reported` whether its check must find something.
void Exercise(const std::string& img, const std::string& text, int opens, bool reported)
{
    dunvik::SilentFrontEnd ui;
    dunvik::EditorOptions options;
    dunvik::ArchiveEditor editor(ui, options);
    for (dunvik::SortOrder order : {dunvik::SortOrder::Directory, dunvik::SortOrder::Name}) {
        options.SortType = order;
        try {
            editor.DoOpenArchive(img);
        } catch (const dunvik::ArchiveError&) {
            if (opens == 1)
                std::abort();  // a header that fits must open
            return;            // refused with its reason: a header cut short or lying, a directory over the bound
        }
        if (opens == 0)
            std::abort();
        std::int32_t count = editor.Opened().Count();
        std::int64_t sum = 0;
        for (int row = 0; row < editor.lbDisplay.Count(); ++row) {
            sum += editor.GetFileIndex(row);
            dunvik::RowText(editor.GetFileIndex(row), editor.RowEntry(row));
        }
        if (sum != std::int64_t{count} * (count - 1) / 2)
            std::abort();  // every entry must be listed exactly once
        editor.DoFind(false, text);
        editor.DoFind(true, text);
        if (count > dunvik::MaxEntryCount || (reported && editor.Opened().Check().empty()))
            std::abort();  // the bound holds, and what must be reported is
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string bytes(reinterpret_cast<const char*>(data), size);
    std::string text = bytes.substr(0, 4);

    WriteFile(Folder() + "/f.dir", bytes);
    WriteFile(Folder() + "/f.img", "");
    Exercise(Folder() + "/f.img", text, -1, size % sizeof(dunvik::TDirEntry) != 0);  // a trailing partial record

    // One file: the mark, then the bytes as count and records. It opens exactly when the count's
    // directory fits the file and the bound.
    std::string one = "VER2" + bytes;
    WriteFile(Folder() + "/g.img", one);
    int opens = 0;
    if (size >= 4) {
        std::uint32_t count = static_cast<std::uint8_t>(one[4]) | static_cast<std::uint8_t>(one[5]) << 8 |
                              static_cast<std::uint8_t>(one[6]) << 16 |
                              static_cast<std::uint32_t>(static_cast<std::uint8_t>(one[7])) << 24;
        opens = count <= dunvik::MaxEntryCount && 8 + 32 * std::uint64_t{count} <= one.size() ? 1 : 0;
    }
    Exercise(Folder() + "/g.img", text, opens, one.size() % dunvik::SectorSize != 0);  // a partial sector
    return 0;
}
