// SPDX-License-Identifier: MIT
// Starts as nuvrel does, says a message, and then fails during the start as NUVREL_START_FAULT
// asks: a crash must stay the crash it was.
#include "start.h"

#include <QByteArray>
#include <QtGlobal>

#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>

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
