#pragma once
#include <iosfwd>
#include <string>
#include <vector>

namespace dunvik {

// Runs one companion command; returns the exit code (0 success, 1 failure, 2 usage). Control bytes
// of names are escaped in `--raw` output when `outIsTerminal`.
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool progressToErr,
           bool outIsTerminal);

// Runs one command on the process's own streams: a failed write on stdout makes the command fail
// with a French message, a closed pipe ends it quietly.
int RunCliOnStandardStreams(const std::vector<std::string>& args);

}  // namespace dunvik
