// SPDX-License-Identifier: MIT
#include "heldoutput.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Sets the callback a sanitizer's run time calls before it ends the process with its report.
// GCC links each sanitizer (ASan, UBSan) as a library of its own, each with its own callback.
// They are opened after the walk, not in it: a dlopen() inside dl_iterate_phdr() takes the
// loader's two locks in the other order from a dlopen() on another thread, and both would wait.
void setDeathCallbacks(void (*callback)())
{
    std::vector<std::string> sanitizers;
    dl_iterate_phdr(
        [](dl_phdr_info *library, size_t, void *names) {
            if (std::strstr(library->dlpi_name, "san.so"))
                static_cast<std::vector<std::string> *>(names)->emplace_back(library->dlpi_name);
            return 0;
        },
        &sanitizers);
    using Setter = void (*)(void (*)());
    for (const std::string &name : sanitizers) {
        void *handle = dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD);
        if (!handle)
            continue;
        if (const auto set = reinterpret_cast<Setter>(dlsym(handle, "__sanitizer_set_death_callback")))
            set(callback);
        dlclose(handle);
    }
}

// What the signal handler and the sanitizers' callback need; set while output is held.
struct Held {
    int stderrCopy = -1;
    int held = -1;
    int kept = -1;
    char brokenLine[512] = {};
    struct sigaction previous[NSIG];
};
Held crashing;

constexpr int fatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

void writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t wrote = write(fd, data, size);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return;
        data += wrote;
        size -= size_t(wrote);
    }
}

// Hands what was written to `held` to `use`, chunk by chunk; async-signal-safe as `use` is.
template<typename Use>
void readHeld(int held, Use use)
{
    char chunk[4096];
    off_t offset = 0;
    for (ssize_t got; (got = pread(held, chunk, sizeof chunk, offset)) > 0; offset += got)
        use(chunk, size_t(got));
}

// Puts stderr back and copies what was kept and held to it; async-signal-safe.
void letOut()
{
    if (crashing.stderrCopy < 0)
        return;
    dup2(crashing.stderrCopy, STDERR_FILENO);
    const auto toStderr = [](const char *chunk, size_t size) { writeAll(STDERR_FILENO, chunk, size); };
    readHeld(crashing.kept, toStderr);
    readHeld(crashing.held, toStderr);
    crashing.stderrCopy = -1;
}

// Whether a connected stream socket of the process was closed by its peer; async-signal-safe.
bool peerClosed()
{
    for (int fd = STDERR_FILENO + 1; fd < 1024; ++fd) {
        int type = 0;
        socklen_t size = sizeof type;
        if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &size) != 0 || type != SOCK_STREAM)
            continue;
        pollfd closed{fd, POLLRDHUP, 0};
        if (poll(&closed, 1, 0) == 1 && (closed.revents & (POLLRDHUP | POLLHUP)))
            return true;
    }
    return false;
}

void onFatalSignal(int signal, siginfo_t *info, void *)
{
    if (crashing.brokenLine[0] && peerClosed()) {
        const int out = crashing.stderrCopy >= 0 ? crashing.stderrCopy : STDERR_FILENO;
        writeAll(out, crashing.brokenLine, std::strlen(crashing.brokenLine));
        _exit(1);
    }
    letOut();
    // The handler before ours (a sanitizer's, or the default) then takes the signal as it comes
    // again: at once for a fault, by raise() for one sent.
    sigaction(signal, &crashing.previous[signal], nullptr);
    if (info->si_code <= 0)
        raise(signal);
}

void installCrashHandlers(const QByteArray &brokenLine)
{
    std::strncpy(crashing.brokenLine, brokenLine.constData(), sizeof crashing.brokenLine - 1);
    struct sigaction action{};
    action.sa_sigaction = onFatalSignal;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    for (const int signal : fatalSignals)
        sigaction(signal, &action, &crashing.previous[signal]);
    setDeathCallbacks(letOut);
}

void removeCrashHandlers()
{
    setDeathCallbacks(nullptr);
    for (const int signal : fatalSignals)
        sigaction(signal, &crashing.previous[signal], nullptr);
    crashing = {};
}

// A file of its own, unnamed and not inherited.
int unnamedFile()
{
    std::FILE *file = std::tmpfile();
    if (!file)
        return -1;
    const int fd = fcntl(fileno(file), F_DUPFD_CLOEXEC, 0);
    std::fclose(file);
    return fd;
}

} // namespace

HeldOutput::HeldOutput(const QByteArray &brokenLine)
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF)
            open("/dev/null", O_RDWR); // takes the lowest free number: this one
    }
    m_held = unnamedFile();
    m_kept = unnamedFile();
    std::fflush(stderr);
    m_stderr = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (m_held < 0 || m_kept < 0 || m_stderr < 0 || dup2(m_held, STDERR_FILENO) < 0) {
        release();
        return;
    }
    crashing.held = m_held;
    crashing.kept = m_kept;
    crashing.stderrCopy = m_stderr;
    installCrashHandlers(brokenLine);
}

HeldOutput::~HeldOutput()
{
    release();
}

QByteArray HeldOutput::release()
{
    QByteArray written;
    if (m_stderr >= 0) {
        removeCrashHandlers();
        std::fflush(stderr);
        dup2(m_stderr, STDERR_FILENO);
        close(m_stderr);
        m_stderr = -1;
    }
    if (m_held >= 0)
        readHeld(m_held, [&written](const char *chunk, size_t size) { written.append(chunk, qsizetype(size)); });
    for (int *fd : {&m_held, &m_kept}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
    return written;
}

void HeldOutput::keep(const QByteArray &message)
{
    if (m_kept >= 0)
        writeAll(m_kept, message.constData(), size_t(message.size()));
}
