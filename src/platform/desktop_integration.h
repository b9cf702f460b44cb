#pragma once
#include <string>

namespace dunvik {

// The freedesktop.org side of the file association: a MIME type for *.img with the archive icon,
// a desktop entry that runs the program with the file, and the default-application line.
extern const char* const ArchiveMimeType;
extern const char* const DesktopEntryName;

std::string XdgDataHome();    // $XDG_DATA_HOME or ~/.local/share
std::string XdgConfigHome();  // $XDG_CONFIG_HOME or ~/.config

// Writes (again) everything the association consists of, for the program at `programPath`, with
// the icons found in `iconFolder` (files named <size>/dunvik.png and <size>/dunvik-archive.png).
void InstallDesktopAssociation(const std::string& programPath, const std::string& iconFolder);
// Removes exactly what the install wrote; failures are passed over.
void RemoveDesktopAssociation();

// The running program's full path.
std::string RunningProgramPath();

}  // namespace dunvik
