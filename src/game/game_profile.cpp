#include "game_profile.h"

#include "archive/archive_entry.h"
#include "platform/ascii.h"

#include <algorithm>

namespace dunvik {

const std::vector<GameProfile>& GameProfiles()
{
    static const std::vector<GameProfile> profiles = [] {
        GameProfile iii;
        iii.game = Game::III;
        iii.extensions = {"DFF", "TXD"};
        iii.wholeExtensionInOneCase = true;
        iii.readsPastFullName = true;
        iii.crashesOnNameWithoutDot = true;
        iii.models = 5500;
        iii.dictionaries = 850;
        iii.renderWareVersion = 0x33002;
        iii.texturePlatform = platform::Direct3D8;
        iii.ownDataFile = "gta3.dat";
        iii.archiveKeyword = "CDIMAGE";
        iii.builtInArchives = {"MODELS\\GTA3.IMG"};

        GameProfile vc;
        vc.game = Game::VC;
        vc.extensions = {"DFF", "TXD", "COL", "IFP"};
        vc.lastDotIndex = 20;
        vc.models = 6500;
        vc.dictionaries = 1385;
        vc.renderWareVersion = 0x34003;
        vc.texturePlatform = platform::Direct3D8;
        vc.ownDataFile = "gta_vc.dat";
        vc.archiveKeyword = "CDIMAGE";
        vc.builtInArchives = {"MODELS\\GTA3.IMG"};

        GameProfile sa;
        sa.game = Game::SA;
        sa.extensions = {"DFF", "TXD", "COL", "IPL", "DAT", "IFP", "RRR", "SCM"};
        sa.lastDotIndex = 20;
        sa.datEntriesArePathNodes = true;
        sa.duplicatesStayInChain = true;
        sa.firstArchiveWins = true;
        sa.models = 20000;
        sa.dictionaries = 5000;
        sa.largestEntrySectors = 0xFFFF;
        sa.renderWareVersion = 0x36003;
        sa.texturePlatform = platform::Direct3D9;
        sa.ownDataFile = "gta.dat";
        sa.archiveKeyword = "IMG";
        sa.builtInArchives = {"MODELS\\GTA3.IMG", "MODELS\\GTA_INT.IMG", "MODELS\\PLAYER.IMG"};
        sa.alsoRequired = {"models", "gta_int.img"};
        return std::vector<GameProfile>{iii, vc, sa};
    }();
    return profiles;
}

const GameProfile& ProfileOf(Game game)
{
    const std::vector<GameProfile>& profiles = GameProfiles();
    auto found = std::find_if(profiles.begin(), profiles.end(), [&](const GameProfile& p) { return p.game == game; });
    return found != profiles.end() ? *found : profiles.back();
}

NameView ViewOf(const GameProfile& game, std::string_view name)
{
    NameView view;
    std::size_t dot = name.find('.');
    view.stem = AsciiUpperText(name.substr(0, dot));
    if (dot == std::string_view::npos)
        return view;
    std::string_view after = name.substr(dot + 1);
    bool oneCase = true;
    if (game.wholeExtensionInOneCase) {
        view.extension = AsciiUpperText(after);
        oneCase = after == view.extension ||
                  std::none_of(after.begin(), after.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
    } else {
        view.extension = AsciiUpperText(after.substr(0, 3));
    }
    view.registered =
        oneCase && std::find(game.extensions.begin(), game.extensions.end(), view.extension) != game.extensions.end();
    return view;
}

// The games read an entry's name from a 24-byte field, whatever form the archive has.
constexpr std::size_t GameNameField = 24;

bool FillsNameField(std::string_view name) { return name.size() == GameNameField; }

bool DotTooLate(const GameProfile& game, std::string_view name)
{
    std::size_t dot = name.find('.');
    return game.lastDotIndex != std::string_view::npos && dot != std::string_view::npos && dot > game.lastDotIndex;
}

std::optional<std::string> RegisteredKey(const GameProfile& game, std::string_view name)
{
    if (FillsNameField(name)) {
        if (game.readsPastFullName)
            return std::nullopt;                   // which name the game registers is unknown
        name = name.substr(0, GameNameField - 1);  // the 24th byte is cut
    }
    NameView view = ViewOf(game, name);
    if (!view.registered || DotTooLate(game, name))
        return std::nullopt;
    return view.extension + '\0' + view.stem;
}

}  // namespace dunvik
