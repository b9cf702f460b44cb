#include "cli.h"

#include "archive/archive.h"
#include "archive/entry_order.h"
#include "archive/text.h"
#include "build_config.h"
#include "platform/ascii.h"
#include "platform/cp1252.h"
#include "platform/file.h"
#include "platform/interruption.h"
#include "platform/io_error.h"
#include "terminal.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <optional>
#include <ostream>
#include <streambuf>
#include <unistd.h>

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
    "  dunvik-cli check   ARCHIVE.img [--json]\n"
    "  dunvik-cli import  ARCHIVE.img SOURCE... [--dry-run]\n"
    "  dunvik-cli create  ARCHIVE.img [--ver2]\n"
    "  dunvik-cli --help | --version\n"
    "SELECTEUR : #N pour l'entrée d'index N, ou un nom (lettres ASCII sans distinction de casse).\n"
    "-- termine les options : les mots qui suivent sont des arguments.\n";

// A failure that the companion reports itself, before the archive is touched.
struct CliFailure {
    std::string message;
};

// A command line that does not follow the usage; `what` says in one line what was wrong.
struct UsageError {
    std::string what;
};

enum class Format { Table, Raw, Json };

// One command line, once its options are read: the words after the command, ARCHIVE first.
struct Invocation {
    std::vector<std::string> words;
    bool byName = false;
    bool dryRun = false;
    bool ver2 = false;
    Format format = Format::Table;
};

struct Context {
    const Invocation& call;
    std::ostream& out;
    TerminalProgress& progress;
    bool outIsTerminal;

    // The archive named by the command line, opened; a repair at the open is told once, and so are
    // the leftovers it could not use.
    Archive OpenArchive() const
    {
        Archive archive = OpenArchiveToChange();
        for (const std::string& notice : archive.LeftoverNotices())
            progress.Notice(notice);
        return archive;
    }

    // The same for a command that changes it, whose refusal names those leftovers itself.
    Archive OpenArchiveToChange() const
    {
        Archive archive = Archive::Open(call.words[0]);
        if (archive.Repaired())
            progress.Notice("Archive réparée après une interruption.");
        return archive;
    }
};

// "#N" selects by index when N is exact decimal digits (no sign, no leading zero); the index is
// then returned, saturated for digits past any archive's size. Any other word is a name.
std::optional<std::int64_t> SelectorIndex(std::string_view word)
{
    std::string_view digits = word.substr(std::min<std::size_t>(1, word.size()));
    if (word.size() < 2 || word[0] != '#' || (digits[0] == '0' && digits.size() > 1) ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    if (digits.size() > 18)
        return INT64_MAX;
    std::int64_t index = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), index);
    return index;
}

// The entries the selectors name, in the order given; a selector that names nothing fails.
std::vector<std::int32_t> Select(const Archive& archive, const std::vector<std::string>& selectors)
{
    std::vector<std::int32_t> indices;
    for (const std::string& selector : selectors) {
        std::size_t before = indices.size();
        if (std::optional<std::int64_t> index = SelectorIndex(selector)) {
            if (*index < archive.Count())
                indices.push_back(static_cast<std::int32_t>(*index));
        } else {
            std::vector<std::int32_t> named = archive.EntriesNamed(NameToCp1252(selector));
            indices.insert(indices.end(), named.begin(), named.end());
        }
        if (indices.size() == before)
            throw CliFailure{"Aucune entrée ne correspond à '" + PrintableUtf8(selector) + "'."};
    }
    return indices;
}

// The entries the selectors name, each once, in directory order.
std::vector<std::int32_t> SelectInDirectoryOrder(const Archive& archive, const std::vector<std::string>& selectors)
{
    std::vector<std::int32_t> indices = Select(archive, selectors);
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    return indices;
}

std::int32_t SelectOne(const Archive& archive, const std::string& selector)
{
    std::vector<std::int32_t> indices = Select(archive, {selector});
    if (indices.size() != 1)
        throw CliFailure{"'" + PrintableUtf8(selector) + "' désigne " + std::to_string(indices.size()) +
                         " entrées ; il en faut exactement une."};
    return indices.front();
}

// Name selectors are refused before the archive opens when they cannot be names at all.
void CheckSelectors(const std::vector<std::string>& selectors)
{
    for (const std::string& selector : selectors)
        if (!SelectorIndex(selector))
            NameToCp1252(selector);
}

std::size_t DisplayWidth(std::string_view utf8)
{
    return static_cast<std::size_t>(
        std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string JsonString(std::string_view utf8)
{
    std::string out = "\"";
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        char c = utf8[i];
        auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte == 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
            out += escaped;
        } else if (byte == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) < 0xA0) {
            // A C1 control, which some terminals obey: escaped like the others.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(utf8[++i]));
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Each entry's list row, exact bytes into a pipe or file; a terminal is not handed raw control bytes.
void PrintRaw(const Context& context, const Archive& archive, const std::vector<std::int32_t>& indices)
{
    std::string text;
    text.reserve(indices.size() * 40);
    std::string row;
    for (std::int32_t index : indices) {
        row.clear();
        AppendRowText(row, index, archive.Entry(index));
        if (context.outIsTerminal)
            text += DisplayName(row);
        else
            AppendCp1252AsUtf8(text, row);
        text += '\n';
    }
    context.out << text;
}

void PrintJson(const Context& context, const Archive& archive, const std::vector<std::int32_t>& indices)
{
    std::ostream& out = context.out;
    out << '[';
    for (std::size_t i = 0; i < indices.size(); ++i) {
        const TDirEntry& entry = archive.Entry(indices[i]);
        out << (i == 0 ? "\n" : ",\n") << "{\"index\":" << indices[i]
            << ",\"name\":" << JsonString(Cp1252ToUtf8(EntryName(entry))) << ",\"offset\":" << entry.Offset
            << ",\"size\":" << entry.Size << '}';
    }
    out << "\n]\n";
}

// An aligned table whose columns are as wide as their widest cell.
void PrintTable(const Context& context, const Archive& archive, const std::vector<std::int32_t>& indices)
{
    std::vector<std::string> names;
    std::size_t indexWidth = 5, nameWidth = 3;
    for (std::int32_t index : indices) {
        names.push_back(DisplayName(EntryName(archive.Entry(index))));
        indexWidth = std::max(indexWidth, std::to_string(index).size());
        nameWidth = std::max(nameWidth, DisplayWidth(names.back()));
    }
    auto pad = [](std::string text, std::size_t width) {
        std::size_t shown = DisplayWidth(text);
        return text.append(width > shown ? width - shown : 0, ' ');
    };
    std::ostream& out = context.out;
    out << pad("Index", indexWidth) << "  " << pad("Nom", nameWidth) << "  " << pad("Offset", 8) << "  Taille\n";
    for (std::size_t i = 0; i < indices.size(); ++i) {
        const TDirEntry& entry = archive.Entry(indices[i]);
        out << pad(std::to_string(indices[i]), indexWidth) << "  " << pad(names[i], nameWidth) << "  "
            << OffsetColumn(entry) << "  " << SizeColumn(entry) << '\n';
    }
}

// The folder as the extract command takes it: its path without trailing "/" (the root alone
// keeping one), then one "/".
std::string ExtractionFolder(std::string folder)
{
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder + "/";
}

int RunListing(Context& context, const std::optional<NameSearch>& search)
{
    Archive archive = context.OpenArchive();
    std::vector<std::int32_t> indices;
    EntrySorter sorter;
    for (std::int32_t index :
         sorter.Order(archive.Entries(), context.call.byName ? SortOrder::Name : SortOrder::Directory))
        if (!search || search->Matches(EntryName(archive.Entry(index))))
            indices.push_back(index);
    if (search && indices.empty())
        throw CliFailure{"Recherche non trouvée."};
    switch (context.call.format) {
    case Format::Raw: PrintRaw(context, archive, indices); break;
    case Format::Json: PrintJson(context, archive, indices); break;
    case Format::Table: PrintTable(context, archive, indices); break;
    }
    return 0;
}

int RunList(Context& context) { return RunListing(context, std::nullopt); }

void CheckFind(const Invocation& call) { NameToCp1252(call.words[1]); }

int RunFind(Context& context) { return RunListing(context, NameSearch(context.call.words[1])); }

void CheckExtract(const Invocation& call)
{
    if (!IsFolder(call.words[1]))
        throw CliFailure{"Dossier introuvable : " + PrintableUtf8(call.words[1])};
    CheckSelectors({call.words.begin() + 2, call.words.end()});
}

int RunExtract(Context& context)
{
    const std::vector<std::string>& words = context.call.words;
    Archive archive = context.OpenArchive();
    std::vector<std::int32_t> indices;
    if (words.size() == 2)
        indices = EntrySorter().Order(archive.Entries(), SortOrder::Directory);
    else
        indices = SelectInDirectoryOrder(archive, {words.begin() + 2, words.end()});
    archive.Extract(indices, ExtractionFolder(words[1]), context.progress);
    return 0;
}

void CheckAdd(const Invocation& call)
{
    for (std::size_t i = 1; i < call.words.size(); ++i) {
        RequireRegularFile(call.words[i]);
        NameToCp1252(FileNameOf(call.words[i]));
    }
}

int RunAdd(Context& context)
{
    context.OpenArchiveToChange().Add({context.call.words.begin() + 1, context.call.words.end()}, context.progress);
    return 0;
}

void CheckReplace(const Invocation& call)
{
    CheckSelectors({call.words[1]});
    RequireRegularFile(call.words[2]);
}

int RunReplace(Context& context)
{
    Archive archive = context.OpenArchiveToChange();
    archive.Replace(SelectOne(archive, context.call.words[1]), context.call.words[2]);
    return 0;
}

void CheckRename(const Invocation& call)
{
    CheckSelectors({call.words[1]});
    RequireEntryName(NameToCp1252(call.words[2]));
}

int RunRename(Context& context)
{
    Archive archive = context.OpenArchiveToChange();
    archive.Rename(SelectOne(archive, context.call.words[1]), NameToCp1252(context.call.words[2]));
    return 0;
}

void CheckDelete(const Invocation& call) { CheckSelectors({call.words.begin() + 1, call.words.end()}); }

int RunDelete(Context& context)
{
    const std::vector<std::string>& words = context.call.words;
    Archive archive = context.OpenArchiveToChange();
    archive.Delete(Select(archive, {words.begin() + 1, words.end()}), context.progress);
    return 0;
}

int RunRebuild(Context& context)
{
    context.OpenArchiveToChange().Rebuild(context.progress);
    return 0;
}

// With --dry-run, what the import would do, a line per file; nothing changes.
int RunImport(Context& context)
{
    std::vector<std::string> files = FilesToImport({context.call.words.begin() + 1, context.call.words.end()});
    Archive archive = context.call.dryRun ? context.OpenArchive() : context.OpenArchiveToChange();
    ImportPlan plan = archive.PlanImport(files);
    if (!context.call.dryRun) {
        archive.Import(plan, context.progress);
        return 0;
    }
    for (const ImportItem& item : plan.items) {
        // One line per file, whatever its name holds.
        std::string path = WithoutControlCharacters(PrintableUtf8(item.path));
        for (std::size_t at = path.find('\n'); at != std::string::npos; at = path.find('\n'))
            path.replace(at, 1, "\\x0A");
        context.out << path << " : ";
        if (item.replaces)
            context.out << "remplacerait l'entrée #" << item.index << " '"
                        << DisplayName(EntryName(archive.Entry(item.index))) << "'\n";
        else
            context.out << "serait ajouté comme entrée #" << item.index << '\n';
    }
    return 0;
}

// An open would repair what an interrupted command left, so the check looks first.
int RunCheck(Context& context)
{
    std::vector<Finding> findings = InterruptedWorkFindings(*FormatOf(context.call.words[0]));
    if (findings.empty())
        findings = context.OpenArchive().Check();
    if (context.call.format == Format::Json) {
        context.out << '[';
        for (std::size_t i = 0; i < findings.size(); ++i)
            context.out << (i == 0 ? "\n" : ",\n") << "{\"kind\":" << JsonString(findings[i].kind)
                        << ",\"text\":" << JsonString(findings[i].text) << '}';
        context.out << "\n]\n";
    } else if (findings.empty()) {
        context.out << "Aucun problème trouvé.\n";
    } else {
        for (const Finding& finding : findings)
            context.out << finding.text << '\n';
    }
    return findings.empty() ? 0 : 1;
}

int RunCreate(Context& context)
{
    CreateArchive(context.call.words[0], FormatNamed(context.call.ver2 ? "ver2" : "two-file"));
    return 0;
}

struct Command {
    std::string_view name;
    // Words after the command name, ARCHIVE included.
    std::size_t leastWords;
    std::size_t mostWords;
    bool takesByName;
    bool takesRaw;
    bool takesJson;
    bool takesDryRun;
    bool takesVer2;
    // Checks made before the archive is opened; none when null.
    void (*check)(const Invocation&);
    int (*run)(Context&);
    // Printed on success; empty for the commands whose output is their result.
    std::string_view finalText;
};

constexpr std::size_t Any = SIZE_MAX;

constexpr Command Commands[] = {
    {"list", 1, 1, true, true, true, false, false, nullptr, RunList, ""},
    {"find", 2, 2, true, true, true, false, false, CheckFind, RunFind, ""},
    {"extract", 2, Any, false, false, false, false, false, CheckExtract, RunExtract, "Fichier(s) extrait."},
    {"add", 2, Any, false, false, false, false, false, CheckAdd, RunAdd, "Fichier(s) ajouté."},
    {"replace", 3, 3, false, false, false, false, false, CheckReplace, RunReplace, "Fichier remplacé."},
    {"rename", 3, 3, false, false, false, false, false, CheckRename, RunRename, "Fichier renommé."},
    {"delete", 2, Any, false, false, false, false, false, CheckDelete, RunDelete, "Fichier(s) supprimé."},
    {"rebuild", 1, 1, false, false, false, false, false, nullptr, RunRebuild, "Archive reconstruite."},
    {"check", 1, 1, false, false, true, false, false, nullptr, RunCheck, ""},
    {"import", 2, Any, false, false, false, true, false, nullptr, RunImport, "Fichier(s) importé(s)."},
    {"create", 1, 1, false, false, false, false, true, nullptr, RunCreate, "Archive créée."},
};

Invocation Parse(const Command& command, const std::vector<std::string>& args)
{
    Invocation call;
    bool formatGiven = false;
    bool optionsEnded = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (optionsEnded || arg.size() < 2 || arg.compare(0, 2, "--") != 0) {
            call.words.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--by-name" && command.takesByName) {
            call.byName = true;
        } else if (arg == "--dry-run" && command.takesDryRun) {
            call.dryRun = true;
        } else if (arg == "--ver2" && command.takesVer2) {
            call.ver2 = true;
        } else if ((arg == "--raw" && command.takesRaw) || (arg == "--json" && command.takesJson)) {
            if (formatGiven)
                throw UsageError{"Un seul format de sortie à la fois : --raw ou --json."};
            formatGiven = true;
            call.format = arg == "--raw" ? Format::Raw : Format::Json;
        } else {
            throw UsageError{"Option inconnue pour " + std::string(command.name) + " : " + PrintableUtf8(arg)};
        }
    }
    if (call.words.size() < command.leastWords)
        throw UsageError{"Il manque des arguments à la commande " + std::string(command.name) + "."};
    if (call.words.size() > command.mostWords)
        throw UsageError{"Trop d'arguments pour la commande " + std::string(command.name) + "."};
    return call;
}

int Run(const std::vector<std::string>& args, std::ostream& out, TerminalProgress& progress, bool outIsTerminal)
{
    if (args.empty())
        throw UsageError{"Aucune commande donnée."};
    const Command* command =
        std::find_if(std::begin(Commands), std::end(Commands), [&](const Command& c) { return c.name == args[0]; });
    if (command == std::end(Commands))
        throw UsageError{"Commande inconnue : " + PrintableUtf8(args[0])};
    // The commands that write (those with a final text) stop at their next check on a signal, so
    // that they undo or finish their work; the others just end. Caught before anything slow, so
    // that no signal finds the default action once the command has begun.
    if (!command->finalText.empty())
        CatchInterruptions();
    Invocation call = Parse(*command, args);
    if (command->check)
        command->check(call);
    Context context{call, out, progress, outIsTerminal};
    int code = command->run(context);
    progress.End();
    if (!command->finalText.empty() && !call.dryRun) {
        ThrowIfInterrupted();  // a signal after the last check still ends the command as interrupted
        out << command->finalText << '\n';
    }
    return code;
}

// std::cout keeps no error number for a failed write; this buffer does, so the failure can be
// told in French ("Disque plein") and a closed pipe told apart.
class DescriptorBuffer : public std::streambuf {
public:
    explicit DescriptorBuffer(int fd) : fd_(fd) { setp(buffer_, buffer_ + sizeof buffer_); }
    int Error() const { return error_; }

protected:
    int_type overflow(int_type c) override
    {
        if (!Flush())
            return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override { return Flush() ? 0 : -1; }

private:
    // Writes what the buffer holds; after a failure, later output is dropped.
    bool Flush()
    {
        for (const char* at = pbase(); at < pptr() && error_ == 0;) {
            ssize_t put = ::write(fd_, at, static_cast<std::size_t>(pptr() - at));
            if (put > 0)
                at += put;
            else if (put < 0 && errno != EINTR)
                error_ = errno;
            else if (put == 0)
                error_ = ENOSPC;
        }
        setp(buffer_, buffer_ + sizeof buffer_);
        return error_ == 0;
    }

    int fd_;
    int error_ = 0;
    char buffer_[64 * 1024];
};

}  // namespace

int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool progressToErr,
           bool outIsTerminal)
{
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        out << Usage;
        return 0;
    }
    if (args.size() == 1 && args[0] == "--version") {
        out << "dunvik-cli " DUNVIK_VERSION "\n";
        return 0;
    }
    TerminalProgress progress(err, progressToErr);
    try {
        return Run(args, out, progress, outIsTerminal);
    } catch (const UsageError& usage) {
        err << WithoutControlCharacters(usage.what) << '\n' << Usage;
        return 2;
    } catch (const CliFailure& failure) {
        progress.End();
        err << WithoutControlCharacters(failure.message) << '\n';
        return 1;
    } catch (const std::exception& error) {
        progress.End();
        err << WithoutControlCharacters(ErrorBoxText(error)) << '\n';
        return 1;
    }
}

int RunCliOnStandardStreams(const std::vector<std::string>& args)
{
    // Past a file-size limit a write comes back short and reports "Disque plein" instead of the
    // signal ending the process half-way; a closed pipe shows as EPIPE on the write, so a change
    // is never cut short by its progress output.
    ::signal(SIGXFSZ, SIG_IGN);
    ::signal(SIGPIPE, SIG_IGN);
    DescriptorBuffer buffer(STDOUT_FILENO);
    std::ostream out(&buffer);
    int code = RunCli(args, out, std::cerr, ::isatty(STDERR_FILENO) != 0, ::isatty(STDOUT_FILENO) != 0);
    out.flush();
    if (buffer.Error() == EPIPE) {
        // The reader has gone: end quietly, as any filter does.
        ::signal(SIGPIPE, SIG_DFL);
        ::raise(SIGPIPE);
    }
    if (buffer.Error() != 0) {
        std::cerr << "Erreur d'écriture sur la sortie standard : " << ErrorBoxText(IoErrorFromErrno(buffer.Error()))
                  << '\n';
        return 1;
    }
    return code;
}

}  // namespace dunvik
