#include "desktop_integration.h"

#include "build_config.h"
#include "file.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace dunvik {

const char* const OwnArchiveMimeType = "application/x-dunvik-gta-img";
const char* const DesktopEntryName = "dunvik.desktop";

namespace {

namespace fs = std::filesystem;

const int IconSizes[] = {DUNVIK_ICON_SIZES};

std::string FromEnvironment(const char* variable, const char* fallbackBelowHome)
{
    const char* value = std::getenv(variable);
    if (value && value[0] == '/')
        return value;
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + fallbackBelowHome;
}

std::string MimePackagePath() { return XdgDataHome() + "/mime/packages/dunvik-gta-img.xml"; }
std::string DesktopEntryPath() { return XdgDataHome() + "/applications/" + DesktopEntryName; }
std::string MimeAppsPath() { return XdgConfigHome() + "/mimeapps.list"; }
std::string IconPath(int size, const char* context, const char* name)
{
    return XdgDataHome() + "/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) + "/" + context + "/" +
           name + ".png";
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes the file unless it already holds exactly that text; tells whether it wrote. A link (as
// dotfile managers make) is written where it points and stays a link.
bool WriteText(const std::string& link, const std::string& text)
{
    std::string path = fs::is_symlink(link) ? fs::weakly_canonical(link).string() : link;
    if (FileExists(path) && ReadText(path) == text)
        return false;
    fs::create_directories(fs::path(path).parent_path());
    AtomicFileWriter writer(path);
    writer.Write(text.data(), text.size());
    writer.Commit();
    return true;
}

// Escapes a desktop entry's string value.
std::string StringValue(const std::string& text)
{
    std::string escaped;
    for (char c : text) {
        if (c == '\\')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
}

// Quotes an argument of a desktop entry's Exec key, then escapes it as a string value.
std::string ExecArgument(const std::string& argument)
{
    std::string quoted = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        if (c == '%')
            quoted += '%';
        quoted += c;
    }
    quoted += '"';
    return StringValue(quoted);
}

// Runs a cache refresher when the machine has it; nothing is reported either way.
void RunIfPresent(const std::string& program, const std::string& argument)
{
    for (const char* folder : {"/usr/bin/", "/bin/", "/usr/local/bin/"}) {
        std::string path = std::string(folder) + program;
        if (::access(path.c_str(), X_OK) != 0)
            continue;
        pid_t child = ::fork();
        if (child == 0) {
            int null = ::open("/dev/null", O_WRONLY);
            if (null >= 0) {
                ::dup2(null, 1);
                ::dup2(null, 2);
            }
            ::execl(path.c_str(), program.c_str(), argument.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        if (child > 0)
            ::waitpid(child, nullptr, 0);
        return;
    }
}

std::vector<std::string> ReadLines(const std::string& path)
{
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string JoinLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// Where the association remembers the default it replaced: the type on the first line, then the
// line that stood there before, if any, or the group's heading if the group was added for it.
std::string PreviousDefaultPath() { return XdgConfigHome() + "/Dunvik/previous-default.list"; }

std::vector<std::string> SplitOn(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find(separator, start)) != std::string::npos; start = end + 1)
        parts.push_back(text.substr(start, end - start));
    parts.push_back(text.substr(start));
    return parts;
}

// The folders of shared data (MIME types, desktop entries), the user's first.
std::vector<std::string> DataFolders()
{
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::vector<std::string> folders = SplitOn(dirs && dirs[0] ? dirs : "/usr/local/share:/usr/share", ':');
    folders.insert(folders.begin(), XdgDataHome());
    return folders;
}

// The type that an installed shared-mime-info database gives "*.img", the program's own aside;
// empty when none claims it.
std::string InstalledImgType()
{
    std::string best;
    int bestWeight = -1;
    for (const std::string& folder : DataFolders()) {
        // globs2 lines read "weight:type:pattern[:flags]".
        for (const std::string& line : ReadLines(folder + "/mime/globs2")) {
            std::vector<std::string> fields = SplitOn(line, ':');
            if (line.empty() || line[0] == '#' || fields.size() < 3 || fields[2] != "*.img" ||
                fields[1] == OwnArchiveMimeType)
                continue;
            int weight = std::atoi(fields[0].c_str());
            if (weight > bestWeight) {
                bestWeight = weight;
                best = fields[1];
            }
        }
    }
    return best;
}

const std::string DefaultGroup = "[Default Applications]";

// The lines of mimeapps.list, with the bounds of its [Default Applications] group.
struct MimeApps {
    std::vector<std::string> lines = ReadLines(MimeAppsPath());
    std::size_t section = lines.size();  // the group's heading, or the end when there is none
    std::size_t end = lines.size();
    // A file without a newline at its end is written back without one.
    bool unterminated = false;

    MimeApps()
    {
        std::string text = ReadText(MimeAppsPath());
        unterminated = !text.empty() && text.back() != '\n';
        Locate();
    }
    void Locate()
    {
        section = lines.size();
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i] == DefaultGroup)
                section = i;
        end = section;
        while (end < lines.size() && (end == section || lines[end].empty() || lines[end][0] != '['))
            ++end;
    }
    void Erase(std::size_t line, bool groupWasAdded)
    {
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(line));
        Locate();
        // A group that was added for the line goes too once it holds nothing but blank lines.
        if (groupWasAdded && section < lines.size() &&
            std::all_of(lines.begin() + static_cast<std::ptrdiff_t>(section + 1),
                        lines.begin() + static_cast<std::ptrdiff_t>(end),
                        [](const std::string& l) { return l.empty(); }))
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(section),
                        lines.begin() + static_cast<std::ptrdiff_t>(end));
    }
    // The default line of `type`, or the end.
    std::size_t Find(const std::string& type) const
    {
        for (std::size_t i = section; i < end; ++i)
            if (lines[i].rfind(type + "=", 0) == 0)
                return i;
        return lines.size();
    }
    void Save() const
    {
        std::string text = JoinLines(lines);
        if (unterminated && !text.empty())
            text.pop_back();
        WriteText(MimeAppsPath(), text);
    }
};

std::string OurDefaultLine(const std::string& type) { return type + "=" + DesktopEntryName; }

// Puts back the default line that the association replaced, if ours still stands there.
void RestorePreviousDefault()
{
    std::vector<std::string> remembered = ReadLines(PreviousDefaultPath());
    std::vector<std::string> types{OwnArchiveMimeType};  // an earlier version claimed its own type
    if (!remembered.empty())
        types.push_back(remembered[0]);
    MimeApps mimeapps;
    bool changed = false;
    for (const std::string& type : types) {
        std::size_t line = mimeapps.Find(type);
        if (line == mimeapps.lines.size() || mimeapps.lines[line] != OurDefaultLine(type))
            continue;  // the user chose another program since: theirs stays
        if (type == OwnArchiveMimeType)
            mimeapps.Erase(line, true);
        else if (remembered.size() > 1 && remembered[1] != DefaultGroup)
            mimeapps.lines[line] = remembered[1];
        else
            mimeapps.Erase(line, remembered.size() > 1);
        changed = true;
    }
    if (changed)
        mimeapps.Save();
    std::error_code ignored;
    fs::remove(PreviousDefaultPath(), ignored);
}

void SetDefaultApplication(const std::string& type)
{
    std::vector<std::string> remembered = ReadLines(PreviousDefaultPath());
    if (!remembered.empty() && remembered[0] != type)
        RestorePreviousDefault();  // the system's type for *.img changed since the last start
    MimeApps mimeapps;
    std::size_t line = mimeapps.Find(type);
    bool present = line != mimeapps.lines.size();
    if (present && mimeapps.lines[line] == OurDefaultLine(type))
        return;
    bool addGroup = !present && mimeapps.section == mimeapps.lines.size();
    if (!FileExists(PreviousDefaultPath())) {
        std::string record = type + "\n";
        if (present)
            record += mimeapps.lines[line] + "\n";
        else if (addGroup)
            record += DefaultGroup + "\n";
        WriteText(PreviousDefaultPath(), record);
    }
    if (present) {
        mimeapps.lines[line] = OurDefaultLine(type);
    } else if (addGroup) {
        mimeapps.lines.push_back(DefaultGroup);
        mimeapps.lines.push_back(OurDefaultLine(type));
    } else {
        mimeapps.lines.insert(mimeapps.lines.begin() + static_cast<std::ptrdiff_t>(mimeapps.section + 1),
                              OurDefaultLine(type));
    }
    mimeapps.Save();
}

// The keys of a desktop entry's [Desktop Entry] group.
std::vector<std::pair<std::string, std::string>> DesktopEntryKeys(const std::string& path)
{
    std::vector<std::pair<std::string, std::string>> keys;
    bool inGroup = false;
    for (const std::string& line : ReadLines(path)) {
        if (!line.empty() && line[0] == '[') {
            inGroup = line == "[Desktop Entry]";
            continue;
        }
        std::size_t equals = line.find('=');
        if (!inGroup || line[0] == '#' || equals == std::string::npos)
            continue;
        auto trimmed = [](std::string text) {
            text.erase(0, std::min(text.size(), text.find_first_not_of(' ')));
            text.erase(text.find_last_not_of(' ') + 1);
            return text;
        };
        keys.emplace_back(trimmed(line.substr(0, equals)), trimmed(line.substr(equals + 1)));
    }
    return keys;
}

// An Exec line split into its arguments (quoted ones unquoted), with the file put in place of its
// field code, or added at the end when the line has none.
std::vector<std::string> CommandFor(const std::string& exec, const std::string& file)
{
    std::vector<std::string> words;
    std::string word;
    bool inWord = false, quoted = false, placed = false;
    for (std::size_t i = 0; i < exec.size(); ++i) {
        char c = exec[i];
        if (quoted) {
            if (c == '"')
                quoted = false;
            else if (c == '\\' && i + 1 < exec.size())
                word += exec[++i];
            else
                word += c;
        } else if (c == '"') {
            quoted = inWord = true;
        } else if (c == ' ' || c == '\t') {
            if (inWord)
                words.push_back(word);
            word.clear();
            inWord = false;
        } else if (c == '%' && i + 1 < exec.size()) {
            char code = exec[++i];
            inWord = true;
            if (code == '%') {
                word += '%';
            } else if (code == 'f' || code == 'F') {
                word += file;
                placed = true;
            } else if (code == 'u' || code == 'U') {
                word += "file://" + file;
                placed = true;
            }
            // Any other code (%i, %c, %k and the deprecated ones) stands for nothing here.
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord && !word.empty())
        words.push_back(word);
    if (!placed)
        words.push_back(file);
    return words;
}

void RefreshCaches()
{
    RunIfPresent("update-mime-database", XdgDataHome() + "/mime");
    RunIfPresent("update-desktop-database", XdgDataHome() + "/applications");
}

}  // namespace

std::string XdgDataHome() { return FromEnvironment("XDG_DATA_HOME", "/.local/share"); }
std::string XdgConfigHome() { return FromEnvironment("XDG_CONFIG_HOME", "/.config"); }

std::string ArchiveMimeType()
{
    std::string installed = InstalledImgType();
    return installed.empty() ? OwnArchiveMimeType : installed;
}

std::optional<PreviousApplication> PreviousDefaultApplication(const std::string& file)
{
    // The record's second line is the default line the association replaced: "type=a.desktop;b.desktop;".
    std::vector<std::string> remembered = ReadLines(PreviousDefaultPath());
    if (remembered.size() < 2 || remembered[1].rfind(remembered[0] + "=", 0) != 0)
        return std::nullopt;
    for (const std::string& id : SplitOn(remembered[1].substr(remembered[0].size() + 1), ';')) {
        if (id.empty() || id == DesktopEntryName)
            continue;
        for (const std::string& folder : DataFolders()) {
            std::string entry = folder + "/applications/" + id;
            if (!FileExists(entry))
                continue;
            std::string name, french, exec;
            for (const auto& [key, value] : DesktopEntryKeys(entry)) {
                if (key == "Name")
                    name = value;
                else if ((key == "Name[fr]" || key == "Name[fr_FR]") && french.empty())
                    french = value;
                else if (key == "Exec")
                    exec = value;
            }
            if (exec.empty())
                break;  // the user's own entry hides the system's, even one that runs nothing
            return PreviousApplication{french.empty() ? name : french, CommandFor(exec, file)};
        }
    }
    return std::nullopt;
}

std::string RunningProgramPath()
{
    std::error_code error;
    fs::path path = fs::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

void InstallDesktopAssociation(const std::string& programPath, const std::string& iconFolder)
{
    // This runs at every start: files already in place are left alone, and the desktop's caches are
    // refreshed only when something changed.
    std::string type = ArchiveMimeType();
    bool ownType = type == OwnArchiveMimeType;
    bool changed = false;
    if (ownType) {
        changed |=
            WriteText(MimePackagePath(),
                      std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                  "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                                  "  <mime-type type=\"") +
                          OwnArchiveMimeType +
                          "\">\n"
                          "    <comment>GTA III, Vice City and San Andreas IMG archive</comment>\n"
                          "    <comment xml:lang=\"fr\">Archive IMG de GTA III, Vice City et San Andreas</comment>\n"
                          "    <icon name=\"dunvik-archive\"/>\n"
                          "    <glob pattern=\"*.img\"/>\n"
                          "  </mime-type>\n"
                          "</mime-info>\n");
    } else {
        // The installed type describes disk images as well: ours must not take them over.
        std::error_code ignored;
        changed |= fs::remove(MimePackagePath(), ignored);
    }
    // TryExec hides the entry once the program is gone, so the desktop falls back to another handler.
    changed |= WriteText(DesktopEntryPath(),
                         std::string("[Desktop Entry]\n"
                                     "Type=Application\n"
                                     "Name=Dunvik\n"
                                     "Comment=Éditeur d'archives IMG de GTA III, Vice City et San Andreas\n"
                                     "TryExec=") +
                             StringValue(programPath) +
                             "\n"
                             "Exec=" +
                             ExecArgument(programPath) +
                             " %f\n"
                             "Icon=dunvik\n"
                             "MimeType=" +
                             type +
                             ";\n"
                             "Terminal=false\n"
                             "Categories=Utility;\n");
    for (int size : IconSizes) {
        std::string folder = iconFolder + "/" + std::to_string(size) + "/";
        for (auto [context, name] : {std::pair{"apps", "dunvik"}, std::pair{"mimetypes", "dunvik-archive"}}) {
            std::string source = folder + name + ".png";
            if (!FileExists(source) || (!ownType && std::string(context) == "mimetypes"))
                continue;
            changed |= WriteText(IconPath(size, context, name), ReadText(source));
        }
    }
    SetDefaultApplication(type);
    if (changed)
        RefreshCaches();
}

void RemoveDesktopAssociation()
{
    std::error_code ignored;
    fs::remove(MimePackagePath(), ignored);
    fs::remove(DesktopEntryPath(), ignored);
    for (int size : IconSizes) {
        fs::remove(IconPath(size, "apps", "dunvik"), ignored);
        fs::remove(IconPath(size, "mimetypes", "dunvik-archive"), ignored);
    }
    try {
        RestorePreviousDefault();
    } catch (const std::exception&) {
        // Removal is never reported; the line simply stays.
    }
    RefreshCaches();
}

}  // namespace dunvik
