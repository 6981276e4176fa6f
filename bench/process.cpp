// SPDX-License-Identifier: MIT
#include "process.h"

#include "failure.h"
#include "timing.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

// Starts and ends child processes, passes them descriptors and reads what they and /proc report.
// spawn() forks and hands the pid to a Child, which is its only owner: m_pid above 0 means a child
// not yet reaped, and 0 means nothing left to signal or wait for. Whatever reaps the child also
// sets m_pid to 0, because the system may then give the number to another process. A Pipe carries
// a child's line back to readLine().
Child::Child(pid_t pid)
    : m_pid(pid)
{
}

Child::Child(Child &&other) noexcept
    : m_pid(std::exchange(other.m_pid, 0))
{
}

Child &Child::operator=(Child &&other) noexcept
{
    if (this != &other) {
        // The child held so far is ended first; overwriting its pid would leave it running with no
        // owner.
        terminate();
        m_pid = std::exchange(other.m_pid, 0);
    }
    return *this;
}

Child::~Child()
{
    terminate();
}

bool Child::running()
{
    if (m_pid > 0 && waitpid(m_pid, nullptr, WNOHANG) == m_pid)
        m_pid = 0;
    return m_pid > 0;
}

bool Child::waitExit(int timeoutMs)
{
    if (m_pid <= 0)
        return false;
    const auto start = Clock::now();
    int status = 0;
    while (msSince(start) < timeoutMs) {
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = 0;
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        }
        // Polls every 2 ms, as waitpid() has no timeout of its own.
        usleep(2000);
    }
    kill(m_pid, SIGKILL);
    // SIGKILL cannot be caught or ignored, so this wait may block without a limit.
    waitpid(std::exchange(m_pid, 0), nullptr, 0);
    return false;
}

void Child::terminate()
{
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGTERM);
    waitExit(3000);
}

Child spawn(const std::vector<std::string> &argv, const std::vector<std::string> &env, ChildFds fds)
{
    // Everything the child needs is ready before fork().
    std::vector<char *> args;
    for (const std::string &arg : argv)
        args.push_back(const_cast<char *>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<std::pair<std::string, std::string>> sets;
    std::vector<std::string> removals;
    for (const std::string &entry : env) {
        const size_t equals = entry.find('=');
        if (equals == std::string::npos)
            removals.push_back(entry);
        else
            sets.emplace_back(entry.substr(0, equals), entry.substr(equals + 1));
    }
    // Read before fork(), so that the child can compare it with its getppid().
    const pid_t parent = getpid();

    const pid_t pid = fork();
    if (pid < 0)
        throw Failure(std::string("fork: ") + std::strerror(errno));
    if (pid == 0) {
        // The death signal only covers a parent that dies after this call. If it died between
        // fork() and here, the child already has another parent, and the second test ends it.
        if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent)
            _exit(127);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(fds.err >= 0 ? fds.err : null, STDERR_FILENO);
        if (fds.extra >= 0)
            dup2(fds.extra, 3);
        for (const std::string &name : removals)
            unsetenv(name.c_str());
        for (const auto &[name, value] : sets)
            setenv(name.c_str(), value.c_str(), 1);
        execvp(args[0], args.data());
        // Reached only if execvp() failed. _exit() skips the exit handlers and stdio buffers
        // copied from the benchmark; waitExit() sees 127 as a failure.
        _exit(127);
    }
    return Child(pid);
}

Pipe::Pipe()
{
    if (pipe2(m_fds, O_CLOEXEC) != 0)
        throw Failure(std::string("pipe: ") + std::strerror(errno));
}

Pipe::~Pipe()
{
    close(m_fds[0]);
    closeWriteEnd();
}

void Pipe::closeWriteEnd()
{
    if (m_fds[1] >= 0)
        close(std::exchange(m_fds[1], -1));
}

std::string readLine(int fd, int timeoutMs)
{
    const auto start = Clock::now();
    std::string line;
    char c = 0;
    while (msSince(start) < timeoutMs) {
        pollfd ready{fd, POLLIN, 0};
        // Waits in slices of 100 ms, so the time limit may be passed by about that much.
        if (poll(&ready, 1, 100) <= 0)
            continue;
        // One byte at a time, so that nothing after the newline is taken from fd. End of file or a
        // read error ends the loop too.
        if (read(fd, &c, 1) != 1 || c == '\n')
            break;
        line += c;
    }
    // c is a newline only if the line was completed; a part of a line cut off by the timeout or by
    // end of file counts as none.
    return c == '\n' ? line : std::string();
}

bool onPath(const std::string &name)
{
    return !findOnPath(name).empty();
}

std::string findOnPath(const std::string &name)
{
    const char *path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && access((dir + '/' + name).c_str(), X_OK) == 0)
            return dir + '/' + name;
    return {};
}

long procField(const std::string &file, const std::string &key)
{
    std::ifstream in(file);
    std::string line;
    // The first line that starts with key wins. strtol() skips the blanks after it and stops at
    // the unit: with key "VmRSS:", a line "VmRSS:   5120 kB" gives 5120.
    while (std::getline(in, line))
        if (line.starts_with(key))
            return std::strtol(line.c_str() + key.size(), nullptr, 10);
    return 0;
}
