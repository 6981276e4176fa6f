// SPDX-License-Identifier: MIT
#include "startupguard.h"

#include "threadclock.h"

#include <QGuiApplication>
#include <QRegularExpression>

#include <cstdio>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

// A display that has let the start wait this long for one answer is taken as not answering.
constexpr auto answerTimeout = std::chrono::seconds(5);
constexpr auto watchInterval = std::chrono::milliseconds(100);

// The one process-wide state of the start: Qt's message handler and category filter, and the
// handler exit() runs, are plain functions and find the guard here. Set for the guard's life,
// which spans main's: Xlib may end the process with exit() during the start, and Qt still logs
// after that.
std::atomic<StartupGuard *> theGuard = nullptr;

const char *orNull(const QByteArray &bytes)
{
    return bytes.isNull() ? nullptr : bytes.constData();
}

} // namespace

StartupGuard::StartupGuard(Platform platform)
    : m_platform(std::move(platform))
    , m_mainThread(std::make_unique<ThreadClock>())
{
    theGuard = this;
    {
        const std::lock_guard lock(m_holdMutex);
        m_previousHandler = qInstallMessageHandler(holdMessage);
    }
    std::atexit(endAtExit);
    // Qt runs a new filter over every category at once: the one it replaces must be known first.
    m_previousFilter = QLoggingCategory::installFilter(nullptr);
    QLoggingCategory::installFilter(filterCategory);
    m_watchdog = std::thread(&StartupGuard::watch, this);
}

StartupGuard::~StartupGuard()
{
    release();
    theGuard = nullptr;
}

// To where messages went before the start: the handler before ours, or Qt's default one.
void StartupGuard::passOn(const HeldMessage &message) const
{
    const QMessageLogContext context(orNull(message.file), message.line, orNull(message.function),
                                     orNull(message.category));
    m_previousHandler(message.type, context, message.text);
}

void StartupGuard::filterCategory(QLoggingCategory *category)
{
    StartupGuard *guard = theGuard;
    guard->m_previousFilter(category);
    if (qstrcmp(category->categoryName(), libraryCategory) == 0) {
        guard->m_libraryDebugWanted = category->isDebugEnabled();
        category->setEnabled(QtDebugMsg, true);
    }
}

// Ends a start that failed: the held debug messages the user asked for, then one line, and status 1.
// `lineOf` makes the line from what was held; it may wait, so no lock is held meanwhile.
template<typename LineOf>
void StartupGuard::endStart(LineOf lineOf)
{
    m_ending.lock();
    // Still holding: what other threads say meanwhile stays out of the held stderr, which the
    // diagnosis reads.
    QList<HeldMessage> messages;
    {
        const std::lock_guard lock(m_holdMutex);
        messages = m_messages;
    }
    QList<StartMessage> said;
    said.reserve(messages.size());
    for (const HeldMessage &message : std::as_const(messages))
        said.append({message.type, message.category, message.text});
    const QString line = lineOf(said);
    // Locked until the process ends, with this handler left in place: what another thread says
    // from here on (Qt's Wayland client on the main thread, while its event thread ends the start)
    // waits, and is not said before the line.
    m_holdMutex.lock();
    if (m_platform.releaseOutput)
        m_platform.releaseOutput();
    for (const HeldMessage &message : std::as_const(messages)) {
        if (message.wanted && message.type == QtDebugMsg)
            passOn(message);
    }
    std::fputs(qPrintable(line + u'\n'), stderr);
    std::fflush(nullptr);
    std::_Exit(EXIT_FAILURE);
}

QString StartupGuard::failureLineOf(const QList<StartMessage> &messages, const QString &fatal) const
{
    return failureLine(messages, fatal, m_platform.displays, [this] {
        return m_platform.diagnoseX11 ? m_platform.diagnoseX11(answerTimeout) : X11Finding{X11Diagnosis::NoServer, {}};
    });
}

void StartupGuard::holdMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    StartupGuard *guard = theGuard;
    if (!guard)
        return;
    if (type == QtFatalMsg)
        guard->endStart([guard, &text](const QList<StartMessage> &messages) { return guard->failureLineOf(messages, text); });
    // Qt's Wayland client ends the process with _exit() right after it says this.
    static const QRegularExpression waylandBroke(u"^The Wayland connection (broke|experienced a fatal error)"_s);
    std::unique_lock lock(guard->m_holdMutex);
    if (guard->m_isHolding && waylandBroke.match(text).hasMatch()) {
        lock.unlock();
        guard->endStart([guard](const QList<StartMessage> &) { return brokenLine(u"wayland"_s, guard->m_platform.displays); });
    }
    const bool wanted = !(type == QtDebugMsg && qstrcmp(context.category, libraryCategory) == 0
                          && !guard->m_libraryDebugWanted);
    const HeldMessage message{type, context.file, context.function, context.category, context.line, text, wanted};
    if (guard->m_isHolding) {
        guard->m_messages.append(message);
        if (wanted && guard->m_platform.keepMessage)
            guard->m_platform.keepMessage(qFormatLogMessage(type, context, text).toLocal8Bit() + '\n');
    } else if (wanted)
        guard->passOn(message);
}

// Xlib ends the process with exit() when the display connection breaks.
void StartupGuard::endAtExit()
{
    StartupGuard *guard = theGuard;
    if (!guard)
        return;
    bool isHolding;
    {
        const std::lock_guard lock(guard->m_holdMutex);
        isHolding = guard->m_isHolding;
    }
    if (isHolding)
        guard->endStart([guard](const QList<StartMessage> &messages) { return guard->failureLineOf(messages, {}); });
}

void StartupGuard::releaseWhenMapped()
{
    // The display has mapped the window once it answers after the map request. From the event
    // loop: sync() handles the events that came meanwhile, and a close among them must end it.
    QMetaObject::invokeMethod(
        qApp,
        [this] {
            QGuiApplication::sync();
            release();
        },
        Qt::QueuedConnection);
}

void StartupGuard::release()
{
    {
        const std::lock_guard lock(m_watchMutex);
        if (m_isReleased)
            return;
        m_isReleased = true;
    }
    m_released.notify_one();
    m_watchdog.join();

    QLoggingCategory::installFilter(m_previousFilter);
    QList<HeldMessage> messages;
    QByteArray written;
    {
        const std::lock_guard lock(m_holdMutex);
        m_isHolding = false;
        messages = std::exchange(m_messages, {});
        if (m_platform.releaseOutput)
            written = m_platform.releaseOutput();
        qInstallMessageHandler(m_previousHandler);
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
    std::unique_lock lock(m_watchMutex);
    while (!m_released.wait_for(lock, watchInterval, [this] { return m_isReleased; })) {
        const auto now = Clock::now();
        if (const quint64 nowUsed = m_mainThread->used(); nowUsed != used || m_excused > 0) {
            used = nowUsed;
            heard = now;
        } else if (now - heard >= answerTimeout) {
            lock.unlock();
            endStart([this](const QList<StartMessage> &messages) {
                return u"nuvrel: cannot open %1: it does not answer"_s.arg(awaitedDisplay(messages, m_platform.displays));
            });
        }
    }
}
