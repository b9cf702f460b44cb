// Feeds arbitrary bytes as a directory file through opening, both list orders, the row parser,
// the search and the check.
#include "archive/archive.h"
#include "archive/check.h"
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
    dunvik::TOptions options;
    dunvik::ArchiveEditor editor(ui, options);
    for (std::uint8_t sortType : {0, 1}) {
        options.SortType = sortType;
        editor.DoOpenArchive(img);
        std::int64_t sum = 0;
        for (int row = 0; row < editor.lbDisplay.Count(); ++row)
            sum += editor.GetFileIndex(row);
        if (sum != std::int64_t{editor.Archive.Count} * (editor.Archive.Count - 1) / 2)
            std::abort();  // every entry must be listed exactly once
        std::string text(reinterpret_cast<const char*>(data), size < 4 ? size : 4);
        editor.DoFind(false, text);
        editor.DoFind(true, text);
        bool partialRecord = size % sizeof(dunvik::TDirEntry) != 0;
        if (editor.Archive.Count > dunvik::MaxEntryCount ||
            (partialRecord && dunvik::CheckArchive(editor.Archive).empty()))
            std::abort();  // the bound holds, and a trailing partial record is always reported
    }
    return 0;
}
