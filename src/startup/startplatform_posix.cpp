// SPDX-License-Identifier: MIT
#include "startplatform.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

// Redirects stderr into a temporary file until release() restores it and returns what was written,
// and reads a thread's CPU clock in nanoseconds. The destructor also calls release(), which by
// then finds both descriptors at -1 and returns nothing if it already ran.
HeldOutput::HeldOutput()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) == -1 && errno == EBADF)
            open("/dev/null", O_RDWR); // takes the lowest free number: this one
    }
    std::FILE *held = std::tmpfile();
    if (!held)
        return;
    // The duplicate keeps the temporary file open after fclose() below.
    m_held = fcntl(fileno(held), F_DUPFD_CLOEXEC, 0);
    std::fclose(held);
    std::fflush(stderr);
    m_stderr = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
    if (m_held < 0 || m_stderr < 0 || dup2(m_held, STDERR_FILENO) < 0)
        release();
}

HeldOutput::~HeldOutput()
{
    release();
}

QByteArray HeldOutput::release()
{
    QByteArray written;
    if (m_stderr >= 0) {
        // Text still buffered must reach the file before descriptor 2 points elsewhere.
        std::fflush(stderr);
        dup2(m_stderr, STDERR_FILENO);
        close(m_stderr);
        m_stderr = -1;
    }
    if (m_held >= 0) {
        char chunk[4096];
        // Descriptor 2 shared this file's position, now past the last write, so pread() takes its
        // own offset from 0.
        off_t offset = 0;
        for (ssize_t got; (got = pread(m_held, chunk, sizeof chunk, offset)) > 0; offset += got)
            written.append(chunk, got);
        close(m_held);
        m_held = -1;
    }
    return written;
}

ThreadClock::ThreadClock()
{
    clockid_t clock;
    m_isValid = pthread_getcpuclockid(pthread_self(), &clock) == 0;
    m_thread = quintptr(clock);
}

ThreadClock::~ThreadClock() = default;

quint64 ThreadClock::used() const
{
    timespec time{};
    if (!m_isValid || clock_gettime(clockid_t(m_thread), &time) != 0)
        return 0;
    return quint64(time.tv_sec) * 1'000'000'000u + quint64(time.tv_nsec);
}
