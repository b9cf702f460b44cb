#include "game_paths.h"

#include "platform/ascii.h"
#include "platform/cp1252.h"

#include <filesystem>

namespace dunvik {

namespace fs = std::filesystem;

GamePaths::GamePaths(std::string root) : root_(std::move(root)) {}

const std::unordered_map<std::string, std::vector<std::string>>& GamePaths::NamesIn(const std::string& folder)
{
    auto [at, added] = folders_.try_emplace(folder);
    if (added) {
        std::error_code error;
        for (fs::directory_iterator item(folder, error), end; !error && item != end; item.increment(error)) {
            std::string name = item->path().filename().string();
            at->second[AsciiUpperText(name)].push_back(std::move(name));
        }
    }
    return at->second;
}

FoundPath GamePaths::Find(const std::vector<std::string>& parts)
{
    FoundPath result{root_, true};
    for (std::size_t i = 0; i < parts.size(); ++i) {
        std::string exact = result.path + parts[i];
        std::error_code error;
        if (result.found && !fs::exists(fs::symlink_status(exact, error))) {
            const auto& names = NamesIn(result.path);
            auto same = names.find(AsciiUpperText(parts[i]));
            result.found = same != names.end() && same->second.size() == 1;
            if (result.found)
                exact = result.path + same->second.front();
        }
        result.path = exact + (i + 1 < parts.size() ? "/" : "");
    }
    return result;
}

FoundPath GamePaths::Find(std::string_view gamePath) { return Find(GamePathParts(gamePath)); }

std::vector<std::string> GamePathParts(std::string_view gamePath)
{
    std::vector<std::string> parts;
    std::string part;
    for (char c : Cp1252ToUtf8(gamePath) + "\\") {
        if (c != '\\' && c != '/') {
            part += c;
        } else {
            if (!part.empty() && part != ".")
                parts.push_back(part);
            part.clear();
        }
    }
    return parts;
}

std::string ShownGamePath(std::string_view gamePath)
{
    std::string shown;
    for (const std::string& part : GamePathParts(gamePath))
        shown += (shown.empty() ? "" : "/") + part;
    return shown;
}

}  // namespace dunvik
