#include "game_text.h"

#include "archive/text.h"
#include "platform/io_error.h"

#include <charconv>

namespace dunvik {
namespace {

bool Separates(char c) { return static_cast<unsigned char>(c) <= ' ' || c == ','; }

std::string SizeText(std::int64_t bytes)
{
    return bytes >= (std::int64_t{1} << 30) ? std::to_string(bytes >> 30) + " Gio"
                                            : std::to_string(bytes >> 20) + " Mio";
}

}  // namespace

GameTextFile ReadGameTextFile(const std::string& path, std::string shown)
{
    GameTextFile text;
    text.path = path;
    text.shown = std::move(shown);
    // A folder, a pipe or a device where the file should be: told as what it is, not as a refusal.
    if (QueryFileSize(path) >= 0 && !FileExists(path)) {
        text.problem = "Ce n'est pas un fichier ordinaire (un dossier, un tube ou un périphérique).";
        return text;
    }
    try {
        File file = File::OpenRead(path);
        text.identity = IdentityOf(file);
        std::int64_t size = file.Size();
        std::int64_t kept = size < MaxGameTextBytes ? size : MaxGameTextBytes;
        text.bytes.resize(static_cast<std::size_t>(kept));
        text.opened = true;
        // The size may change while it is read: what is there is kept.
        std::size_t got = 0;
        while (got < text.bytes.size()) {
            std::size_t more = file.ReadSome(text.bytes.data() + got, text.bytes.size() - got);
            if (more == 0)
                break;
            got += more;
        }
        text.bytes.resize(got);
        if (size > MaxGameTextBytes)
            text.problem = "Le fichier fait " + SizeText(size) + ", bien plus qu'un fichier de ce genre : seuls ses " +
                           SizeText(MaxGameTextBytes) + " premiers sont lus.";
    } catch (const IoError& error) {
        text.problem = ErrorBoxText(error);
    }
    return text;
}

bool GameLineReader::Next(GameLine& line)
{
    if (at_ >= bytes_.size())
        return false;
    std::size_t newline = bytes_.find('\n', at_);
    std::size_t end = newline == std::string_view::npos ? bytes_.size() : newline;
    std::string_view whole = bytes_.substr(at_, end - at_);
    at_ = newline == std::string_view::npos ? bytes_.size() : newline + 1;
    if (!whole.empty() && whole.back() == '\r')
        whole.remove_suffix(1);
    line.number = ++number_;
    line.cut = whole.size() > GameLineLength;
    line.text = whole.substr(0, GameLineLength);
    line.fields.clear();
    std::string_view rest = line.text.substr(0, line.text.find('#'));
    for (std::size_t i = 0; i < rest.size();) {
        while (i < rest.size() && Separates(rest[i]))
            ++i;
        std::size_t start = i;
        while (i < rest.size() && !Separates(rest[i]))
            ++i;
        if (i > start)
            line.fields.push_back(rest.substr(start, i - start));
    }
    return true;
}

bool ParseGameInteger(std::string_view field, std::int64_t& value)
{
    const char* first = field.data();
    const char* last = field.data() + field.size();
    if (first != last && *first == '+' && last - first > 1 && first[1] != '-')
        ++first;
    auto [end, error] = std::from_chars(first, last, value);
    return error == std::errc() && end == last && first != last;
}

}  // namespace dunvik
