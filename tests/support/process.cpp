#include "process.h"

#include "temp_dir.h"

#include <csignal>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace dunvik::test {

namespace {
void Limit(int resource, long limit)
{
    struct rlimit bound {};
    bound.rlim_cur = bound.rlim_max = static_cast<rlim_t>(limit);
    if (::setrlimit(resource, &bound) != 0)
        ::_exit(126);
}

void LimitFileSize(long limit)
{
    ::signal(SIGXFSZ, SIG_IGN);
    Limit(RLIMIT_FSIZE, limit);
}

// Waits for the child at most `seconds`, then kills it; returns its wait status.
int WaitAtMost(pid_t pid, int seconds, bool& timedOut)
{
    int status = 0;
    for (int waited = 0; waited < seconds * 100; ++waited) {
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return status;
        ::usleep(10000);
    }
    timedOut = true;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return status;
}
}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options)
{
    TempDir capture;
    std::string outPath = options.outPath.empty() ? capture / "out" : options.outPath;
    std::string errPath = capture / "err";
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        int in = ::open("/dev/null", O_RDONLY);
        int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0)
            ::_exit(126);
        if (!options.workDir.empty() && ::chdir(options.workDir.c_str()) != 0)
            ::_exit(126);
        if (options.fileSizeLimit >= 0)
            Limit(RLIMIT_FSIZE, options.fileSizeLimit);
        if (options.memoryLimit >= 0)
            Limit(RLIMIT_AS, options.memoryLimit);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    if (pid < 0)
        throw std::runtime_error("cannot start " + argv[0]);
    ProcessResult result;
    int status = WaitAtMost(pid, options.timeoutSeconds, result.timedOut);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = options.outPath.empty() ? ReadAll(outPath) : std::string();
    result.err = ReadAll(errPath);
    return result;
}

int RunWithFileSizeLimit(long limit, const std::function<int()>& body)
{
    pid_t pid = ::fork();
    if (pid == 0) {
        LimitFileSize(limit);
        int code = 125;
        try {
            code = body();
        } catch (...) {
        }
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

ExclusiveLockHolder::ExclusiveLockHolder(const std::string& path)
{
    int ready[2];
    if (::pipe(ready) != 0)
        throw std::runtime_error("pipe failed");
    child_ = ::fork();
    if (child_ == 0) {
        int fd = ::open(path.c_str(), O_RDONLY);
        char ok = (fd >= 0 && ::flock(fd, LOCK_EX) == 0) ? '1' : '0';
        (void)!::write(ready[1], &ok, 1);
        ::pause();
        ::_exit(0);
    }
    ::close(ready[1]);
    char ok = '0';
    (void)!::read(ready[0], &ok, 1);
    ::close(ready[0]);
    if (ok != '1')
        throw std::runtime_error("could not lock " + path);
}

ExclusiveLockHolder::~ExclusiveLockHolder()
{
    ::kill(child_, SIGKILL);
    ::waitpid(child_, nullptr, 0);
}

}  // namespace dunvik::test
