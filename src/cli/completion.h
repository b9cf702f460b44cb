#pragma once
#include <iosfwd>
#include <string>
#include <vector>

namespace dunvik {

// What the shells' completion scripts ask: `words` are the command line's words after the
// program's name, the last one being the word under completion (empty for a new word). Writes one
// candidate a line, already matched against that word, or one of the marks ":archive", ":folder" or
// ":file" for the shell to complete file names itself. Never fails and never changes anything: an
// archive that cannot be read, or that an interrupted command left to repair, offers no names.
void WriteCompletions(const std::vector<std::string>& words, std::ostream& out);

}  // namespace dunvik
