#pragma once
#include <iosfwd>
#include <string>
#include <vector>

namespace dunvik {

// Runs one companion command; returns the exit code (0 success, 1 failure, 2 usage).
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool progressToErr);

}  // namespace dunvik
