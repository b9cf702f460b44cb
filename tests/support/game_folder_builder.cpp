#include "game_folder_builder.h"

#include "archive/archive.h"
#include "temp_dir.h"

#include <filesystem>

namespace dunvik::test {

void MakeGameArchive(const std::string& imgPath, const std::vector<std::string>& names, bool ver2)
{
    std::filesystem::create_directories(std::filesystem::path(imgPath).parent_path());
    CreateArchive(imgPath, ver2);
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

}  // namespace dunvik::test
