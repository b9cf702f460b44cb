#include "game_folder_builder.h"

#include "archive/archive.h"
#include "archive/entry_data.h"
#include "platform/ascii.h"
#include "temp_dir.h"

#include <filesystem>

namespace dunvik::test {

void MakeGameArchive(const std::string& imgPath, const std::vector<std::string>& names, bool ver2)
{
    std::filesystem::create_directories(std::filesystem::path(imgPath).parent_path());
    CreateArchive(imgPath, FormatNamed(ver2 ? "ver2" : "two-file"));
    Archive archive = Archive::Open(imgPath);
    NoProgress progress;
    for (std::size_t i = 0; i < names.size(); ++i) {
        TempDir sources;
        WriteAll(sources / names[i], Pattern(100 + 50 * i, static_cast<int>(i)));
        archive.Add({sources / names[i]}, progress);
    }
}

void WriteGameFile(const std::string& root, const std::string& relative, const std::string& bytes)
{
    std::filesystem::path path = std::filesystem::path(root) / relative;
    std::filesystem::create_directories(path.parent_path());
    WriteAll(path.string(), bytes);
}

std::map<std::string, std::string> GameFolderContents(const std::string& root)
{
    namespace fs = std::filesystem;
    std::map<std::string, std::string> contents;
    for (const fs::directory_entry& item : fs::recursive_directory_iterator(root)) {
        if (!item.is_regular_file() || item.is_symlink())
            continue;
        std::string relative = fs::relative(item.path(), root).string();
        std::string extension = AsciiUpperText(item.path().extension().string());
        if (extension == ".DIR" && fs::exists(fs::path(item.path()).replace_extension(".img")))
            continue;
        if (extension == ".IMG" && IsArchiveOfKnownFormat(item.path().string())) {
            Archive archive = Archive::Open(item.path().string());
            EntryDataReader reader(archive);
            for (std::int32_t i = 0; i < archive.Count(); ++i) {
                std::vector<std::uint8_t> bytes = reader.ReadWhole(i);
                contents[relative + ":" + std::string(archive.Entry(i).Name())] =
                    std::string(bytes.begin(), bytes.end());
            }
            continue;
        }
        contents[relative] = ReadAll(item.path().string());
    }
    return contents;
}

}  // namespace dunvik::test
