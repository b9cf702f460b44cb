#include "cli.h"

#include "archive/archive.h"
#include "archive/text.h"
#include "cli_front_end.h"
#include "platform/cp1252.h"
#include "platform/file.h"
#include "platform/interruption.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <ostream>
#include <sys/stat.h>

namespace dunvik {
namespace {

const char* const Usage =
    "Utilisation :\n"
    "  dunvik-cli list    ARCHIVE.img [--by-name] [--raw | --json]\n"
    "  dunvik-cli find    ARCHIVE.img TEXTE [--by-name] [--raw | --json]\n"
    "  dunvik-cli extract ARCHIVE.img DOSSIER [SELECTEUR...]\n"
    "  dunvik-cli add     ARCHIVE.img FICHIER...\n"
    "  dunvik-cli replace ARCHIVE.img SELECTEUR FICHIER\n"
    "  dunvik-cli rename  ARCHIVE.img SELECTEUR NOUVEAU_NOM\n"
    "  dunvik-cli delete  ARCHIVE.img SELECTEUR...\n"
    "  dunvik-cli rebuild ARCHIVE.img\n"
    "  dunvik-cli --help | --version\n"
    "SELECTEUR : #N pour l'entrée d'index N, ou un nom (lettres ASCII sans distinction de casse).\n";

// A failure that the companion reports itself, before the archive is touched.
struct CliFailure {
    std::string message;
};

struct UsageError {};

enum class Format { Table, Raw, Json };

bool AsciiEqualNoCase(std::string_view a, std::string_view b)
{
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
               return lower(x) == lower(y);
           });
}

std::string ToCp1252OrFail(const std::string& text)
{
    bool lossy = false;
    std::string bytes = Utf8ToCp1252(text, &lossy);
    if (lossy)
        throw CliFailure{"Le nom '" + text + "' ne peut pas s'écrire en Windows-1252."};
    return bytes;
}

// The entry indices a selector names, in directory order.
std::vector<std::int32_t> Select(const TGTA3Archive& archive, const std::string& selector)
{
    std::vector<std::int32_t> indices;
    if (selector.size() > 1 && selector[0] == '#') {
        std::int32_t index = -1;
        auto [end, error] = std::from_chars(selector.data() + 1, selector.data() + selector.size(), index);
        if (error == std::errc() && end == selector.data() + selector.size() && index >= 0 && index < archive.Count)
            indices.push_back(index);
    } else {
        std::string name = Utf8ToCp1252(selector);
        for (std::int32_t i = 0; i < archive.Count; ++i)
            if (AsciiEqualNoCase(EntryName(archive.Entries[static_cast<std::size_t>(i)]), name))
                indices.push_back(i);
    }
    if (indices.empty())
        throw CliFailure{"Aucune entrée ne correspond à '" + selector + "'."};
    return indices;
}

std::int32_t SelectOne(const TGTA3Archive& archive, const std::string& selector)
{
    std::vector<std::int32_t> indices = Select(archive, selector);
    if (indices.size() != 1)
        throw CliFailure{"'" + selector + "' désigne " + std::to_string(indices.size()) +
                         " entrées ; il en faut exactement une."};
    return indices.front();
}

// Selects the rows of the given entries; the companion lists in directory order, so row = index.
void SelectRows(ArchiveEditor& editor, const std::vector<std::int32_t>& indices)
{
    editor.lbDisplay.DeselectAll();
    for (std::int32_t index : indices)
        editor.lbDisplay.SetSelected(index, true);
}

std::size_t DisplayWidth(std::string_view utf8)
{
    return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

std::string JsonString(std::string_view utf8)
{
    std::string out = "\"";
    for (char c : utf8) {
        auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

void PrintRows(const ArchiveEditor& editor, const std::vector<int>& rows, Format format, std::ostream& out)
{
    const TGTA3Archive& archive = editor.Archive;
    if (format == Format::Raw) {
        std::string text;
        text.reserve(rows.size() * 40);
        for (int row : rows) {
            AppendCp1252AsUtf8(text, editor.lbDisplay.Row(row));
            text += '\n';
        }
        out << text;
        return;
    }
    if (format == Format::Json) {
        out << '[';
        for (std::size_t i = 0; i < rows.size(); ++i) {
            std::int32_t index = editor.GetFileIndex(rows[i]);
            const TDirEntry& entry = archive.Entries[static_cast<std::size_t>(index)];
            out << (i == 0 ? "\n" : ",\n") << "{\"index\":" << index
                << ",\"name\":" << JsonString(Cp1252ToUtf8(EntryName(entry))) << ",\"offset\":" << entry.Offset
                << ",\"size\":" << entry.Size << '}';
        }
        out << "\n]\n";
        return;
    }
    std::vector<std::string> names;
    std::size_t indexWidth = 5, nameWidth = 3;
    for (int row : rows) {
        names.push_back(Cp1252ToUtf8(TextBetween(editor.lbDisplay.Row(row), '%', '?')));
        indexWidth = std::max(indexWidth, std::to_string(editor.GetFileIndex(row)).size());
        nameWidth = std::max(nameWidth, DisplayWidth(names.back()));
    }
    auto pad = [](std::string text, std::size_t width) {
        std::size_t shown = DisplayWidth(text);
        return text.append(width > shown ? width - shown : 0, ' ');
    };
    out << pad("Index", indexWidth) << "  " << pad("Nom", nameWidth) << "  " << pad("Offset", 8) << "  Taille\n";
    for (std::size_t i = 0; i < rows.size(); ++i) {
        std::string_view row = editor.lbDisplay.Row(rows[i]);
        out << pad(std::to_string(editor.GetFileIndex(rows[i])), indexWidth) << "  " << pad(names[i], nameWidth)
            << "  " << TextBetween(row, '?', '/') << "  " << TextAfter(row, '/') << '\n';
    }
}

struct Parsed {
    std::vector<std::string> words;
    bool byName = false;
    Format format = Format::Table;
};

Parsed ParseListOptions(const std::vector<std::string>& args)
{
    Parsed parsed;
    bool formatGiven = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--by-name") {
            parsed.byName = true;
        } else if (arg == "--raw" || arg == "--json") {
            if (formatGiven)
                throw UsageError{};
            formatGiven = true;
            parsed.format = arg == "--raw" ? Format::Raw : Format::Json;
        } else if (arg.rfind("--", 0) == 0) {
            throw UsageError{};
        } else {
            parsed.words.push_back(arg);
        }
    }
    return parsed;
}

bool IsFolder(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The folder as a folder picker returns it: without a trailing "/", the root alone keeping one.
std::string AsPickedFolder(std::string folder)
{
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

void RequireFile(const std::string& path)
{
    if (!FileExists(path))
        throw CliFailure{"Fichier introuvable : " + path};
}

int Run(const std::vector<std::string>& args, std::ostream& out, CliFrontEnd& ui)
{
    const std::string& command = args[0];
    if (command != "list" && command != "find")
        CatchInterruptions();  // before anything slow, so that no signal finds the default action
    TOptions options;
    ArchiveEditor editor(ui, options);
    auto open = [&](const std::string& path) {
        editor.DoOpenArchive(path);
        return editor.Archive.Loaded;
    };

    if (command == "list" || command == "find") {
        Parsed parsed = ParseListOptions(args);
        if (parsed.words.size() != (command == "list" ? 1u : 2u))
            throw UsageError{};
        options.SortType = parsed.byName ? 1 : 0;
        if (!open(parsed.words[0]))
            return 1;
        std::vector<int> rows;
        NameSearch search(command == "find" ? parsed.words[1] : std::string());
        for (int row = 0; row < editor.lbDisplay.Count(); ++row)
            if (command == "list" ||
                search.Matches(EntryName(editor.Archive.Entries[static_cast<std::size_t>(editor.GetFileIndex(row))])))
                rows.push_back(row);
        if (command == "find" && rows.empty()) {
            ui.ShowError("Recherche non trouvée.");
            return 1;
        }
        PrintRows(editor, rows, parsed.format, out);
        return 0;
    }

    std::vector<std::string> words(args.begin() + 1, args.end());
    auto needWords = [&](std::size_t least, std::size_t most) {
        if (words.size() < least || words.size() > most)
            throw UsageError{};
    };
    if (command == "extract") {
        needWords(2, SIZE_MAX);
        if (!IsFolder(words[1]))
            throw CliFailure{"Dossier introuvable : " + words[1]};
    } else if (command == "add") {
        needWords(2, SIZE_MAX);
        for (std::size_t i = 1; i < words.size(); ++i) {
            RequireFile(words[i]);
            ToCp1252OrFail(FileNameOf(words[i]));
        }
    } else if (command == "replace") {
        needWords(3, 3);
        RequireFile(words[2]);
    } else if (command == "rename") {
        needWords(3, 3);
        if (ToCp1252OrFail(words[2]).size() > NameSize)
            throw CliFailure{"Les noms ont une longueur maximum de 24"};
    } else if (command == "delete") {
        needWords(2, SIZE_MAX);
    } else if (command == "rebuild") {
        needWords(1, 1);
    } else {
        throw UsageError{};
    }

    if (!open(words[0]))
        return 1;
    const TGTA3Archive& archive = editor.Archive;
    if (command == "extract") {
        std::vector<std::int32_t> indices;
        for (std::size_t i = 2; i < words.size(); ++i)
            for (std::int32_t index : Select(archive, words[i]))
                indices.push_back(index);
        if (words.size() == 2)
            editor.lbDisplay.SelectAll();
        else
            SelectRows(editor, indices);
        ui.chosenFolder = AsPickedFolder(words[1]);
        editor.ExtractFiles();
    } else if (command == "add") {
        ui.chosenFiles.assign(words.begin() + 1, words.end());
        editor.AddFiles();
    } else if (command == "replace") {
        SelectRows(editor, {SelectOne(archive, words[1])});
        ui.chosenFiles = {words[2]};
        editor.ReplaceFile();
    } else if (command == "rename") {
        SelectRows(editor, {SelectOne(archive, words[1])});
        ui.typedText = words[2];
        editor.RenameFile();
    } else if (command == "delete") {
        std::vector<std::int32_t> indices;
        for (std::size_t i = 1; i < words.size(); ++i)
            for (std::int32_t index : Select(archive, words[i]))
                indices.push_back(index);
        SelectRows(editor, indices);
        editor.DeleteFiles();
    } else {
        editor.RebuildArchive();
    }
    ui.EndProgress();
    if (ui.ErrorShown())
        return 1;
    ThrowIfInterrupted();  // a signal after the last check still ends the command as interrupted
    out << ui.LastStatus() << '\n';
    return 0;
}

}  // namespace

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool progressToErr)
{
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        out << Usage;
        return 0;
    }
    if (args.size() == 1 && args[0] == "--version") {
        out << "dunvik-cli 1.3\n";
        return 0;
    }
    CliFrontEnd ui(err, progressToErr);
    try {
        if (args.empty())
            throw UsageError{};
        return Run(args, out, ui);
    } catch (const UsageError&) {
        err << Usage;
        return 2;
    } catch (const CliFailure& failure) {
        ui.EndProgress();
        err << failure.message << '\n';
        return 1;
    } catch (const std::exception& error) {
        ui.EndProgress();
        err << ErrorBoxText(error) << '\n';
        return 1;
    }
}

}  // namespace dunvik
