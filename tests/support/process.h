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
    // The program was still running at the timeout and was killed.
    bool timedOut = false;
};

struct ProcessOptions {
    std::string workDir;
    // When set, files the program writes cannot grow past this size. SIGXFSZ keeps its default
    // action: the program must ignore it itself for its writes to come up short, as on a full disk.
    long fileSizeLimit = -1;
    // When set, the program's address space is limited to this many bytes.
    long memoryLimit = -1;
    // When set, standard output goes to this file (such as /dev/full) instead of being captured.
    std::string outPath;
    // A program still running after this long is killed, so a hang fails its test.
    int timeoutSeconds = 20;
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
