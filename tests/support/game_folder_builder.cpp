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

#include "content_fixtures.h"

namespace dunvik::test {

void MakeGameArchiveWith(const std::string& imgPath, const std::vector<std::pair<std::string, std::string>>& entries,
                         bool ver2)
{
    std::filesystem::create_directories(std::filesystem::path(imgPath).parent_path());
    std::filesystem::remove(imgPath);
    std::filesystem::remove(std::filesystem::path(imgPath).replace_extension(".dir"));
    CreateArchive(imgPath, FormatNamed(ver2 ? "ver2" : "two-file"));
    Archive archive = Archive::Open(imgPath);
    NoProgress progress;
    TempDir sources;
    std::vector<std::string> paths;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::filesystem::create_directories(sources / std::to_string(i));
        paths.push_back(sources / (std::to_string(i) + "/" + entries[i].first));
        WriteAll(paths.back(), entries[i].second);
    }
    if (!paths.empty())
        archive.Add(paths, progress);
}

void WriteWholeGame(const std::string& root, const WholeGame& game, bool sanAndreas)
{
    for (const auto& [path, bytes] : game.files)
        WriteGameFile(root, path, bytes);
    for (const auto& [path, entries] : game.archives)
        MakeGameArchiveWith((std::filesystem::path(root) / path).string(), entries, sanAndreas);
    if (sanAndreas)
        for (const char* builtIn : {"models/gta_int.img", "models/player.img"})
            if (!game.archives.count(builtIn))
                MakeGameArchiveWith((std::filesystem::path(root) / builtIn).string(), {}, true);
}

std::string ModelUsing(const std::vector<std::string>& textures, std::uint32_t stamp)
{
    return ClumpBytes({"body"}, {textures}, stamp);
}

std::string DictionaryHolding(const std::vector<std::string>& textures, std::uint32_t stamp)
{
    std::vector<NativeTexture> natives;
    for (const std::string& name : textures) {
        NativeTexture texture;
        texture.name = name;
        texture.platform = stamp == StampSA ? 9 : 8;
        texture.levels = {std::string(4, '\x7F')};
        natives.push_back(texture);
    }
    return DictionaryBytes(natives, stamp);
}

std::string BinaryPlacementOf(const std::vector<std::int32_t>& instances, const std::vector<std::int32_t>& cars)
{
    std::string bytes =
        BinaryIpl(static_cast<std::uint32_t>(instances.size()), static_cast<std::uint32_t>(cars.size()));
    for (std::size_t i = 0; i < instances.size(); ++i)
        bytes.replace(76 + 40 * i + 28, 4, U32(static_cast<std::uint32_t>(instances[i])));
    for (std::size_t i = 0; i < cars.size(); ++i)
        bytes.replace(76 + 40 * instances.size() + 48 * i + 16, 4, U32(static_cast<std::uint32_t>(cars[i])));
    return bytes;
}

}  // namespace dunvik::test
