// SPDX-License-Identifier: MIT
// Starts as nuvrel does, says a message, and then fails during the start as NUVREL_START_FAULT
// asks: a crash must say where, and stay the crash it was.
#include "start.h"

#include <QByteArray>
#include <QtGlobal>

#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>

namespace {

// Deeper than any stack, and not turned into a loop: each frame keeps a page of its own.
int overflow(int depth)
{
    volatile char frame[4096];
    frame[0] = char(depth);
    return depth < 0 ? 0 : overflow(depth + 1) + frame[0];
}

} // namespace

int main(int argc, char *argv[])
{
    const Start start(argc, argv);
    qWarning("a message of the start");
    const QByteArray fault = qgetenv("NUVREL_START_FAULT");
    if (fault == "segfault") {
        // Not null, which UBSan would report before the fault.
        volatile std::uintptr_t nowhere = 8;
        *reinterpret_cast<volatile int *>(nowhere) = 1;
    } else if (fault == "abort") {
        std::abort();
    } else if (fault == "trap") {
        std::raise(SIGTRAP);
    } else if (fault == "stack-overflow") {
        return overflow(0);
    } else if (fault == "heap-overflow") {
        volatile char *volatile bytes = static_cast<char *>(std::malloc(4));
        bytes[4] = 1;
        std::free(const_cast<char *>(bytes));
    } else if (fault == "signed-overflow") {
        volatile int large = INT_MAX;
        large = large + argc;
    }
    return 0;
}
