#pragma once
#include <stdexcept>
#include <string>

namespace dunvik {

// A command that the archive refuses, with the exact French text to show (no full stop is added).
// The I/O failures of files travel as IoError; this is the program's own reasons.
class ArchiveError : public std::runtime_error {
public:
    enum class Kind {
        Refused,  // the files or the request break a rule: not an archive, a name too long, a file too big
        InUse,    // another program holds a file the command must change
        Changed,  // another program changed the archive since it was read: nothing was done
    };
    ArchiveError(Kind kind, const std::string& text) : std::runtime_error(text), kind_(kind) {}
    Kind kind() const noexcept { return kind_; }

private:
    Kind kind_;
};

}  // namespace dunvik
