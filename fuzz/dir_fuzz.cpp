// Feeds arbitrary bytes as a directory file through opening, both list orders, the rows, the search
// and the check.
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string img = Folder() + "/f.img";
    {
        dunvik::File dir = dunvik::File::Create(Folder() + "/f.dir");
        dir.Write(data, size);
        dunvik::File::Create(img).Close();
    }
    dunvik::SilentFrontEnd ui;
    dunvik::EditorOptions options;
    dunvik::ArchiveEditor editor(ui, options);
    for (dunvik::SortOrder order : {dunvik::SortOrder::Directory, dunvik::SortOrder::Name}) {
        options.SortType = order;
        try {
            editor.DoOpenArchive(img);
        } catch (const dunvik::ArchiveError&) {
            return 0;  // refused with its reason: a directory over the bound
        }
        std::int32_t count = editor.Opened().Count();
        std::int64_t sum = 0;
        for (int row = 0; row < editor.lbDisplay.Count(); ++row) {
            sum += editor.GetFileIndex(row);
            dunvik::RowText(editor.GetFileIndex(row), editor.RowEntry(row));
        }
        if (sum != std::int64_t{count} * (count - 1) / 2)
            std::abort();  // every entry must be listed exactly once
        std::string text(reinterpret_cast<const char*>(data), size < 4 ? size : 4);
        editor.DoFind(false, text);
        editor.DoFind(true, text);
        bool partialRecord = size % sizeof(dunvik::TDirEntry) != 0;
        if (count > dunvik::MaxEntryCount || (partialRecord && editor.Opened().Check().empty()))
            std::abort();  // the bound holds, and a trailing partial record is always reported
    }
    return 0;
}
