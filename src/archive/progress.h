#pragma once
#include <string>

namespace dunvik {

// How a long operation tells where it is, and where it may be stopped. `Report` comes before each
// step (and where a step ends with a text of its own); `CheckCancelled` between steps, where a throw
// stops the operation, which then undoes or finishes its work as for any other error.
class Progress {
public:
    virtual ~Progress() = default;
    virtual void Report(const std::string& text, int done, int total) = 0;
    virtual void CheckCancelled() = 0;
};

// For work that nobody watches: benchmarks, fuzzing, the companion's reading commands.
class NoProgress : public Progress {
public:
    void Report(const std::string&, int, int) override {}
    void CheckCancelled() override {}
};

}  // namespace dunvik
