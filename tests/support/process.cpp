#include "process.h"

#include "temp_dir.h"

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace dunvik::test {

namespace {
void LimitFileSize(long limit)
{
    struct rlimit bound {};
    bound.rlim_cur = bound.rlim_max = static_cast<rlim_t>(limit);
    ::signal(SIGXFSZ, SIG_IGN);
    if (::setrlimit(RLIMIT_FSIZE, &bound) != 0)
        ::_exit(126);
}
}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, const ProcessOptions& options)
{
    TempDir capture;
    std::string outPath = capture / "out", errPath = capture / "err";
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
            LimitFileSize(options.fileSizeLimit);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    if (pid < 0)
        throw std::runtime_error("cannot start " + argv[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ProcessResult result;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = ReadAll(outPath);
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
