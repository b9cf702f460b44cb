#pragma once
#include <stdexcept>
#include <string>

namespace dunvik {

// A run-time I/O failure. The code follows the run-time library's numbering: 2, 3, 4, 5, 100, 101
// have their own message; a system error number with a cause the user can act on (a file held by
// another program, a loop of links, a disk error) is told in words, any other reads
// "Erreur E/S <code>".
class IoError : public std::runtime_error {
public:
    explicit IoError(int code);
    IoError(int code, const std::string& message);
    int code() const noexcept { return code_; }

    static constexpr int FileNotFound = 2;
    static constexpr int BadFileName = 3;
    static constexpr int TooManyFiles = 4;
    static constexpr int AccessDenied = 5;
    static constexpr int ReadPastEnd = 100;
    static constexpr int DiskFull = 101;
    static constexpr int SeekOutOfRange = 131;

private:
    int code_;
};

std::string IoMessage(int code);
// The error for a failed system call: errors with a code of their own get it, any other error
// number is shown as it is.
IoError IoErrorFromErrno(int err);
[[noreturn]] void ThrowErrno(int err);

}  // namespace dunvik
