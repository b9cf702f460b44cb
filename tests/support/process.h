#pragma once
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace dunvik::test {

struct ProcessResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

struct ProcessOptions {
    std::string workDir;
    // When set, files the program writes cannot grow past this size: its writes come up short,
    // as on a full disk (SIGXFSZ is ignored).
    long fileSizeLimit = -1;
};

// Runs a program to its end with the given arguments, capturing both output streams.
ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});

// Runs `body` in a forked child whose files cannot grow past `limit` bytes (writes come up short,
// as on a full disk); returns the child's exit code, which `body` returns.
int RunWithFileSizeLimit(long limit, const std::function<int()>& body);

// Another program that holds an exclusive lock on a file until destroyed.
class ExclusiveLockHolder {
public:
    explicit ExclusiveLockHolder(const std::string& path);
    ~ExclusiveLockHolder();
    ExclusiveLockHolder(const ExclusiveLockHolder&) = delete;
    ExclusiveLockHolder& operator=(const ExclusiveLockHolder&) = delete;

private:
    pid_t child_ = -1;
};

}  // namespace dunvik::test
