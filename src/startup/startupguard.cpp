// SPDX-License-Identifier: MIT
#include "startupguard.h"

#include "environment.h"
#include "startfailure.h"
#include "startplatform.h"
#include "x11diagnosis.h"

#include <QByteArray>
#include <QList>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

// A display that has let the start wait this long for one answer is taken as not answering.
constexpr auto answerTimeout = std::chrono::seconds(5);
constexpr auto watchInterval = std::chrono::milliseconds(100);

struct HeldMessage {
    QtMsgType type;
    QByteArray file, function, category; // null where Qt gave none
    int line;
    QString text;
    bool wanted; // the user's logging rules show it
};

// Message handlers and category filters are process-wide, and so is this state. It is never
// destroyed: Xlib may end the process with exit() during the start, and Qt still logs after that.
struct HoldState {
    std::mutex mutex;
    bool isHolding = false;
    QList<HeldMessage> messages;
    std::optional<HeldOutput> output;
    std::optional<X11Diagnostician> diagnostician;
    DisplayNames displays;
    QtMessageHandler previousHandler = nullptr;
    // Written before the filter that reads it is installed, read while it is.
    QLoggingCategory::CategoryFilter previousFilter = nullptr;
    // Written by the filter, which Qt runs with its own lock held: none of ours.
    std::atomic<bool> libraryDebugWanted = false;
    // Taken by the thread that ends the start, and never given back: any other that would end it
    // too waits for the process to end.
    std::mutex ending;
};

HoldState &held()
{
    static auto *const state = new HoldState;
    return *state;
}

const char *orNull(const QByteArray &bytes)
{
    return bytes.isNull() ? nullptr : bytes.constData();
}

// To where messages went before the start: the handler before ours, or Qt's default one.
void passOn(const HeldMessage &message)
{
    const QMessageLogContext context(orNull(message.file), message.line, orNull(message.function),
                                     orNull(message.category));
    held().previousHandler(message.type, context, message.text);
}

void filterCategory(QLoggingCategory *category)
{
    HoldState &state = held();
    state.previousFilter(category);
    if (qstrcmp(category->categoryName(), libraryCategory) == 0) {
        state.libraryDebugWanted = category->isDebugEnabled();
        category->setEnabled(QtDebugMsg, true);
    }
}

QList<StartMessage> startMessages(const QList<HeldMessage> &messages)
{
    QList<StartMessage> said;
    said.reserve(messages.size());
    for (const HeldMessage &message : messages)
        said.append({message.type, message.category, message.text});
    return said;
}

// Ends a start that failed: the held debug messages the user asked for, then one line, and status 1.
// `lineOf` makes the line from what was held; it may wait, so no lock is held meanwhile.
template<typename LineOf>
[[noreturn]] void endStart(LineOf lineOf)
{
    HoldState &state = held();
    state.ending.lock();
    // Still holding: what other threads say meanwhile stays out of the held stderr, which the
    // diagnosis reads.
    QList<HeldMessage> messages;
    {
        const std::lock_guard lock(state.mutex);
        messages = state.messages;
    }
    const QString line = lineOf(startMessages(messages));
    {
        const std::lock_guard lock(state.mutex);
        state.isHolding = false;
        qInstallMessageHandler(state.previousHandler);
        state.output->release();
    }
    for (const HeldMessage &message : std::as_const(messages)) {
        if (message.wanted && message.type == QtDebugMsg)
            passOn(message);
    }
    std::fputs(qPrintable(line + u'\n'), stderr);
    std::fflush(nullptr);
    std::_Exit(EXIT_FAILURE);
}

QString failureLineOf(const QList<StartMessage> &messages, const QString &fatal)
{
    const HoldState &state = held();
    return failureLine(messages, fatal, state.displays,
                       [&state] { return state.diagnostician->diagnose(answerTimeout); });
}

void holdMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtFatalMsg)
        endStart([&text](const QList<StartMessage> &messages) { return failureLineOf(messages, text); });
    // Qt's Wayland client ends the process with _exit() right after it says this.
    static const QRegularExpression waylandBroke(u"^The Wayland connection (broke|experienced a fatal error)"_s);
    HoldState &state = held();
    if (state.isHolding && waylandBroke.match(text).hasMatch()) {
        endStart([](const QList<StartMessage> &) {
            return u"nuvrel: cannot open %1: the connection broke during the start"_s.arg(
                displayName(u"wayland"_s, held().displays));
        });
    }
    const std::lock_guard lock(state.mutex);
    const bool wanted = !(type == QtDebugMsg && qstrcmp(context.category, libraryCategory) == 0
                          && !state.libraryDebugWanted);
    const HeldMessage message{type, context.file, context.function, context.category, context.line, text, wanted};
    if (state.isHolding)
        state.messages.append(message);
    else if (wanted)
        passOn(message);
}

// Xlib ends the process with exit() when the display connection breaks.
void endAtExit()
{
    HoldState &state = held();
    bool isHolding;
    {
        const std::lock_guard lock(state.mutex);
        isHolding = state.isHolding;
    }
    if (isHolding)
        endStart([](const QList<StartMessage> &messages) { return failureLineOf(messages, {}); });
}

} // namespace

StartupGuard::StartupGuard(const StartEnvironment &environment)
    : m_mainThread(std::make_unique<ThreadClock>())
{
    HoldState &state = held();
    {
        const std::lock_guard lock(state.mutex);
        state.displays = environment.displays;
        // A display connection that breaks can crash Qt's xcb plugin before it says a word.
        state.output.emplace(qPrintable(u"nuvrel: cannot open %1: the connection broke during the start\n"_s.arg(
            displayName(environment.isWayland ? u"wayland"_s : u"xcb"_s, state.displays))));
        state.diagnostician.emplace(state.displays.x11);
        state.isHolding = true;
        state.previousHandler = qInstallMessageHandler(holdMessage);
    }
    std::atexit(endAtExit);
    // Qt runs a new filter over every category at once: the one it replaces must be known first.
    state.previousFilter = QLoggingCategory::installFilter(nullptr);
    QLoggingCategory::installFilter(filterCategory);
    m_watchdog = std::thread(&StartupGuard::watch, this);
}

StartupGuard::~StartupGuard()
{
    release();
}

void StartupGuard::release()
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_isReleased)
            return;
        m_isReleased = true;
    }
    m_released.notify_one();
    m_watchdog.join();

    HoldState &state = held();
    QLoggingCategory::installFilter(state.previousFilter);
    QList<HeldMessage> messages;
    QByteArray written;
    {
        const std::lock_guard lock(state.mutex);
        state.isHolding = false;
        messages = std::exchange(state.messages, {});
        written = state.output->release();
        qInstallMessageHandler(state.previousHandler);
    }
    std::fwrite(written.constData(), 1, written.size(), stderr);
    for (const HeldMessage &message : std::as_const(messages)) {
        if (message.wanted)
            passOn(message);
    }
}

// Qt connects on the main thread, which wakes at each answer the display gives: while its CPU clock
// moves, the display answers, however slowly.
void StartupGuard::watch()
{
    using Clock = std::chrono::steady_clock;
    auto heard = Clock::now();
    quint64 used = m_mainThread->used();
    std::unique_lock lock(m_mutex);
    while (!m_released.wait_for(lock, watchInterval, [this] { return m_isReleased; })) {
        const auto now = Clock::now();
        if (const quint64 nowUsed = m_mainThread->used(); nowUsed != used || m_excused > 0) {
            used = nowUsed;
            heard = now;
        } else if (now - heard >= answerTimeout) {
            lock.unlock();
            endStart([](const QList<StartMessage> &messages) {
                return u"nuvrel: cannot open %1: it does not answer"_s.arg(awaitedDisplay(messages, held().displays));
            });
        }
    }
}
