// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <vector>

#include <sys/types.h>

// A program under measurement.
struct Program {
    std::string name;
    std::vector<std::string> argv;
    std::vector<std::string> env; // see spawn()
    // Its text is light on a dark window (a dark theme): its ink is its light pixels, not its dark ones.
    bool lightText = false;
};

// A child process, owned: ended and reaped when it goes out of scope.
class Child
{
public:
    Child() = default;
    explicit Child(pid_t pid);
    Child(Child &&other) noexcept;
    Child &operator=(Child &&other) noexcept;
    Child(const Child &) = delete;
    Child &operator=(const Child &) = delete;
    ~Child();

    pid_t pid() const { return m_pid; }
    // Still running (not reaped by us)?
    bool running();
    // Waits for the exit and says whether it was with status 0; kills it after timeoutMs.
    bool waitExit(int timeoutMs);
    // SIGTERM, and SIGKILL if that has not ended it within a few seconds.
    void terminate();

private:
    pid_t m_pid = 0;
};

// Descriptors a child gets; -1 means /dev/null (or, for extra, nothing).
struct ChildFds {
    int err = -1;
    int extra = -1; // passed on as descriptor 3
};

// Starts argv (looked up in PATH) with the benchmark's environment changed by env: "NAME=value"
// sets a variable, a bare "NAME" removes it. Its standard input and output are /dev/null, so
// that nothing it leaves behind holds a caller's pipe, and it gets SIGTERM if the benchmark dies.
Child spawn(const std::vector<std::string> &argv, const std::vector<std::string> &env, ChildFds fds = {});

// A pipe whose ends are closed on exec (spawn passes one on explicitly) and on destruction.
class Pipe
{
public:
    Pipe();
    Pipe(const Pipe &) = delete;
    Pipe &operator=(const Pipe &) = delete;
    ~Pipe();

    int readEnd() const { return m_fds[0]; }
    int writeEnd() const { return m_fds[1]; }
    void closeWriteEnd();

private:
    int m_fds[2];
};

// The first line written to fd within timeoutMs, without its newline; empty if none came.
std::string readLine(int fd, int timeoutMs);

bool onPath(const std::string &name);
// The program's file as found in PATH, or an empty string.
std::string findOnPath(const std::string &name);

// The number after key at the start of a line of a /proc file, or 0.
long procField(const std::string &file, const std::string &key);
