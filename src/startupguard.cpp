// SPDX-License-Identifier: MIT
#include "startupguard.h"

#include <QByteArray>
#include <QList>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#ifdef Q_OS_LINUX
#include <QLibrary>

#include <xcb/xcb.h>

#include <unistd.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

// A display that has not finished the connection by then is taken as not answering.
constexpr auto answerTimeout = std::chrono::seconds(5);

// Where Qt says why a plugin library would not load; shown only with QT_DEBUG_PLUGINS, so enabled here.
constexpr char libraryCategory[] = "qt.core.library";
// Where Qt names each platform plugin it tried and gave up on.
constexpr char platformCategory[] = "qt.qpa.plugin";

struct HeldMessage {
    QtMsgType type;
    QByteArray file, function, category;
    int line;
    QString text;
    bool wanted; // the user's logging rules show it
};

// Message handlers and category filters are process-wide, and so is this state.
std::mutex heldMutex;
QList<HeldMessage> heldMessages;
QtMessageHandler previousHandler = nullptr;
QLoggingCategory::CategoryFilter previousFilter = nullptr;
bool libraryDebugWanted = false;

void filterCategory(QLoggingCategory *category)
{
    previousFilter(category);
    if (qstrcmp(category->categoryName(), libraryCategory) == 0) {
        libraryDebugWanted = category->isDebugEnabled();
        category->setEnabled(QtDebugMsg, true);
    }
}

void passOn(const HeldMessage &message)
{
    const QMessageLogContext context(message.file.constData(), message.line, message.function.constData(),
                                     message.category.constData());
    qt_message_output(message.type, context, message.text);
}

QString quoted(const QByteArray &name)
{
    return u'"' + QString::fromLocal8Bit(name) + u'"';
}

// The display a platform plugin connects to, named for a message: X display ":0", Wayland display "wayland-0".
QString displayOf(const QString &platform)
{
    if (platform == u"xcb")
        return u"X display "_s + quoted(qgetenv("DISPLAY"));
    const QByteArray display = qgetenv("WAYLAND_DISPLAY");
    return u"Wayland display "_s + quoted(display.isEmpty() ? "wayland-0" : display);
}

#ifdef Q_OS_LINUX
// Connects once more to learn why the X server could not be used. A server that
// refuses sends its reason, which libxcb writes to stderr: read it from there.
QString whyNoX11Display(const QByteArray &display)
{
    QLibrary xcb(u"xcb"_s, 1);
    const auto connect = reinterpret_cast<decltype(&xcb_connect)>(xcb.resolve("xcb_connect"));
    const auto hasError = reinterpret_cast<decltype(&xcb_connection_has_error)>(xcb.resolve("xcb_connection_has_error"));
    const auto disconnect = reinterpret_cast<decltype(&xcb_disconnect)>(xcb.resolve("xcb_disconnect"));
    int reasonPipe[2];
    if (!connect || !hasError || !disconnect || pipe(reasonPipe) != 0)
        return {};
    std::fflush(stderr);
    const int savedStderr = dup(STDERR_FILENO);
    dup2(reasonPipe[1], STDERR_FILENO);
    close(reasonPipe[1]);
    xcb_connection_t *connection = connect(display.constData(), nullptr);
    const int error = hasError(connection);
    disconnect(connection);
    dup2(savedStderr, STDERR_FILENO);
    close(savedStderr);
    QByteArray reason(512, '\0');
    reason.truncate(qMax<qsizetype>(0, read(reasonPipe[0], reason.data(), reason.size())));
    close(reasonPipe[0]);

    if (error == 0)
        return {};
    if (error == XCB_CONN_CLOSED_PARSE_ERR)
        return u"not a display name"_s;
    if (error == XCB_CONN_CLOSED_INVALID_SCREEN)
        return u"no such screen"_s;
    if (!reason.trimmed().isEmpty())
        return u"the X server refused the connection: "_s + QString::fromLocal8Bit(reason).simplified();
    return u"no X server there"_s;
}
#endif

// Why one platform plugin Qt tried could not start. `loadError` is Qt's reason
// for not loading its library, `said` what the plugin said as it gave up, and
// `gaveUp` Qt's own line about the plugin.
QString whyNotStarted(const QString &platform, const QString &loadError, const QString &said, const QString &gaveUp)
{
    if (!loadError.isEmpty())
        return u"cannot load the Qt platform plugin \"%1\": %2"_s.arg(platform, loadError);
#ifdef Q_OS_LINUX
    if (platform == u"xcb") {
        const QByteArray display = qgetenv("DISPLAY");
        if (display.isEmpty()) {
            return qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
                ? u"cannot open a display: neither DISPLAY (X11) nor WAYLAND_DISPLAY (Wayland) is set"_s
                : u"cannot open an X display: DISPLAY is not set"_s;
        }
        const QString why = whyNoX11Display(display);
        return u"cannot open %1: %2"_s.arg(displayOf(platform), why.isEmpty() ? said : why);
    }
#endif
    if (platform.startsWith(u"wayland"))
        return u"cannot open %1: %2"_s.arg(displayOf(platform), said.isEmpty() ? gaveUp : said);
    return said.isEmpty() ? gaveUp : u"the Qt platform plugin \"%1\" failed: %2"_s.arg(platform, said);
}

// One line for a failed start, from what Qt said while it tried each platform plugin in turn.
QString failureLine(const QString &fatal)
{
    static const QRegularExpression pluginName(uR"re(platform plugin "([^"]*)")re"_s);
    static const QRegularExpression cannotLoad(u" cannot load: (.*)"_s);
    QStringList reasons;
    QString loadError, said;
    for (const HeldMessage &message : std::as_const(heldMessages)) {
        if (message.category == platformCategory) {
            const QRegularExpressionMatch name = pluginName.match(message.text);
            if (!name.hasMatch())
                continue;
            reasons.append(whyNotStarted(name.captured(1), loadError, said, message.text));
            loadError.clear();
            said.clear();
        } else if (message.category == libraryCategory) {
            if (const QRegularExpressionMatch error = cannotLoad.match(message.text); error.hasMatch())
                loadError = error.captured(1);
        } else if (message.type == QtWarningMsg || message.type == QtCriticalMsg) {
            said = message.text.trimmed();
        }
    }
    if (reasons.isEmpty())
        reasons.append(fatal.section(u'\n', 0, 0));
    return u"nuvrel: "_s + reasons.join(u"; "_s);
}

// Which display Qt waits for: that of the platform plugin it loaded last.
QString awaitedDisplay()
{
    static const QRegularExpression platformLibrary(uR"re(/platforms/libq([^/"]+)\.so.* loaded library)re"_s);
    for (auto message = heldMessages.crbegin(); message != heldMessages.crend(); ++message) {
        if (message->category != libraryCategory)
            continue;
        const QString plugin = platformLibrary.match(message->text).captured(1);
        if (plugin == u"xcb" || plugin.startsWith(u"wayland"))
            return displayOf(plugin);
    }
    return u"the display"_s;
}

// Stops holding: messages go where they went before, categories are as the user's rules set them.
void stopHolding()
{
    QLoggingCategory::installFilter(previousFilter);
    qInstallMessageHandler(previousHandler);
}

// Hands on the held debug messages the user asked for, then `line`, and ends the process.
// Call with heldMutex held, after stopHolding().
[[noreturn]] void fail(const QString &line)
{
    for (const HeldMessage &message : std::as_const(heldMessages)) {
        if (message.wanted && message.type == QtDebugMsg)
            passOn(message);
    }
    std::fputs(qPrintable(line + u'\n'), stderr);
    std::fflush(nullptr);
    std::_Exit(EXIT_FAILURE);
}

void holdMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    const std::lock_guard lock(heldMutex);
    if (type == QtFatalMsg) {
        stopHolding();
        fail(failureLine(text));
    }
    const bool wanted = !(type == QtDebugMsg && qstrcmp(context.category, libraryCategory) == 0 && !libraryDebugWanted);
    heldMessages.append({type, context.file, context.function, context.category, context.line, text, wanted});
}

} // namespace

StartupGuard::StartupGuard()
{
    // Fontconfig warns about a malformed LANG unless told the language it
    // matches for; the window's writing system is Japanese anyway.
    if (qEnvironmentVariableIsEmpty("FC_LANG"))
        qputenv("FC_LANG", "ja");
    previousHandler = qInstallMessageHandler(holdMessage);
    previousFilter = QLoggingCategory::installFilter(filterCategory);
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

    const std::lock_guard lock(heldMutex);
    stopHolding();
    for (const HeldMessage &message : std::exchange(heldMessages, {})) {
        if (message.wanted)
            passOn(message);
    }
}

void StartupGuard::watch()
{
    std::unique_lock lock(m_mutex);
    if (m_released.wait_for(lock, answerTimeout, [this] { return m_isReleased; }))
        return;
    const std::lock_guard held(heldMutex);
    stopHolding();
    fail(u"nuvrel: cannot open %1: it does not answer"_s.arg(awaitedDisplay()));
}
