#include "desktop_integration.h"

#include "build_config.h"
#include "file.h"

#include <fcntl.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace dunvik {

const char* const ArchiveMimeType = "application/x-dunvik-gta-img";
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
    return XdgDataHome() + "/icons/hicolor/" + std::to_string(size) + "x" + std::to_string(size) + "/" + context +
           "/" + name + ".png";
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Writes the file unless it already holds exactly that text; tells whether it wrote.
bool WriteText(const std::string& path, const std::string& text)
{
    if (FileExists(path) && ReadText(path) == text)
        return false;
    fs::create_directories(fs::path(path).parent_path());
    AtomicFileWriter writer(path);
    writer.Write(text.data(), text.size());
    writer.Commit();
    return true;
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
    std::string escaped;
    for (char c : quoted) {
        if (c == '\\')
            escaped += '\\';
        escaped += c;
    }
    return escaped;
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

std::string DefaultLine() { return std::string(ArchiveMimeType) + "=" + DesktopEntryName; }

bool IsOurDefaultLine(const std::string& line)
{
    return line.rfind(std::string(ArchiveMimeType) + "=", 0) == 0;
}

void SetDefaultApplication()
{
    std::vector<std::string> lines = ReadLines(MimeAppsPath());
    std::size_t section = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == "[Default Applications]")
            section = i;
    if (section == lines.size()) {
        lines.push_back("[Default Applications]");
        lines.push_back(DefaultLine());
    } else {
        std::size_t end = section + 1;
        while (end < lines.size() && (lines[end].empty() || lines[end][0] != '['))
            ++end;
        bool replaced = false;
        for (std::size_t i = section + 1; i < end; ++i) {
            if (IsOurDefaultLine(lines[i])) {
                lines[i] = DefaultLine();
                replaced = true;
            }
        }
        if (!replaced)
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(section + 1), DefaultLine());
    }
    WriteText(MimeAppsPath(), JoinLines(lines));
}

}  // namespace

std::string XdgDataHome() { return FromEnvironment("XDG_DATA_HOME", "/.local/share"); }
std::string XdgConfigHome() { return FromEnvironment("XDG_CONFIG_HOME", "/.config"); }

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
    bool changed = WriteText(MimePackagePath(),
              std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                          "  <mime-type type=\"") +
                  ArchiveMimeType +
                  "\">\n"
                  "    <comment>GTA III and Vice City IMG archive</comment>\n"
                  "    <comment xml:lang=\"fr\">Archive IMG de GTA III et Vice City</comment>\n"
                  "    <icon name=\"dunvik-archive\"/>\n"
                  "    <glob pattern=\"*.img\" weight=\"80\"/>\n"
                  "  </mime-type>\n"
                  "</mime-info>\n");
    changed |= WriteText(DesktopEntryPath(), std::string("[Desktop Entry]\n"
                                              "Type=Application\n"
                                              "Name=Dunvik\n"
                                              "Comment=Éditeur d'archives IMG de GTA III et Vice City\n"
                                              "Exec=") +
                                      ExecArgument(programPath) +
                                      " %f\n"
                                      "Icon=dunvik\n"
                                      "MimeType=" +
                                      ArchiveMimeType +
                                      ";\n"
                                      "Terminal=false\n"
                                      "Categories=Utility;\n");
    for (int size : IconSizes) {
        std::string folder = iconFolder + "/" + std::to_string(size) + "/";
        for (auto [context, name] : {std::pair{"apps", "dunvik"}, std::pair{"mimetypes", "dunvik-archive"}}) {
            std::string source = folder + name + ".png";
            if (!FileExists(source))
                continue;
            changed |= WriteText(IconPath(size, context, name), ReadText(source));
        }
    }
    SetDefaultApplication();
    if (changed) {
        RunIfPresent("update-mime-database", XdgDataHome() + "/mime");
        RunIfPresent("update-desktop-database", XdgDataHome() + "/applications");
    }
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
    std::vector<std::string> lines = ReadLines(MimeAppsPath());
    std::size_t before = lines.size();
    std::erase_if(lines, IsOurDefaultLine);
    if (lines.size() != before) {
        try {
            WriteText(MimeAppsPath(), JoinLines(lines));
        } catch (const std::exception&) {
            // Removal is never reported; the line simply stays.
        }
    }
    RunIfPresent("update-mime-database", XdgDataHome() + "/mime");
    RunIfPresent("update-desktop-database", XdgDataHome() + "/applications");
}

}  // namespace dunvik
