#pragma once
#include <optional>
#include <string>
#include <vector>

namespace dunvik {

// The freedesktop.org side of the file association: a desktop entry that runs the program with
// the file and names the type the system gives *.img, and the default-application line for that
// type in mimeapps.list. A type of the program's own, with the archive icon, is declared only when
// no installed type claims *.img.
extern const char* const OwnArchiveMimeType;
extern const char* const DesktopEntryName;

std::string XdgDataHome();    // $XDG_DATA_HOME or ~/.local/share
std::string XdgConfigHome();  // $XDG_CONFIG_HOME or ~/.config

// The type the association claims: the one an installed MIME database gives *.img (on most
// systems shared-mime-info's application/x-raw-disk-image), else the program's own.
std::string ArchiveMimeType();

// Writes (again) everything the association consists of, for the program at `programPath`, with
// the icons found in `iconFolder` (files named <size>/dunvik.png and <size>/dunvik-archive.png).
void InstallDesktopAssociation(const std::string& programPath, const std::string& iconFolder);
// Removes what the install wrote and puts back the default line it replaced; failures are passed
// over.
void RemoveDesktopAssociation();

// The application that opened the archive type by default before the association took its place,
// as the association remembered it: the name its desktop entry gives (French first) and the
// command that opens `file` with it. Nothing when there was none, or its entry is gone.
struct PreviousApplication {
    std::string name;
    std::vector<std::string> command;
};
std::optional<PreviousApplication> PreviousDefaultApplication(const std::string& file);

// The running program's full path.
std::string RunningProgramPath();

}  // namespace dunvik
