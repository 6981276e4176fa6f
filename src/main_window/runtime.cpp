// SPDX-License-Identifier: MIT
#include "runtime.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>

namespace Runtime {

namespace {
// Carries a failure on a control from a status number to the end of the process, and keeps back
// Qt's messages during startup. check() throws an Error for a negative status, and raiseEvent()
// catches it around the handler, shows its message and exits. The guard's state sits in globals
// because a Qt message handler is a plain function with no object of its own.
const CaptionFault *activeFault = nullptr;

struct HeldMessage {
    QtMsgType type;
    // Copies, because the context's pointers need not outlive the handler call.
    QByteArray file, function, category;
    int line;
    QString text;
};
QtMessageHandler previousHandler = nullptr;
QList<HeldMessage> heldMessages;

void holdMessage(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    // Qt aborts once the handler of a fatal message returns, so the process has to end in here;
    // messages held so far are dropped.
    if (type == QtFatalMsg) {
        std::fputs("nuvrel: cannot open a display; start it in a desktop session, or point it at one with "
                   "DISPLAY (X11) or WAYLAND_DISPLAY (Wayland)\n",
                   stderr);
        std::fflush(nullptr);
        std::_Exit(EXIT_FAILURE);
    }
    heldMessages.append({type, context.file, context.function, context.category, context.line, text});
}

constexpr bool isControlError(Status status)
{
    // 0x800A0154 passes: its high half is 0x800A, and its low half 0x154 is error 340.
    return (static_cast<quint32>(status) & 0xFFFF0000u) == 0x800A0000u;
}
} // namespace

Error::Error(Status status, QString objectName, QByteArray member)
    : m_status(status)
    , m_objectName(std::move(objectName))
    , m_member(std::move(member))
{
    // Built once m_status is set, since message() reads it; what() can then hand out a pointer
    // that lasts as long as the error.
    m_what = (message() + QStringLiteral(" (") + m_objectName + u'.' + QString::fromLatin1(m_member) + u')').toUtf8();
}

qint32 Error::number() const
{
    // A control error carries its number in the low word, and a few system
    // statuses have numbers of their own; any other status stands as it is.
    if (isControlError(m_status))
        return m_status & 0xFFFF;
    // OutOfMemory needs its own case: its high half is 0x8007, and its low word is 14, not 7.
    return m_status == OutOfMemory ? 7 : m_status;
}

QString Error::description() const
{
    if (isControlError(m_status) || m_status == OutOfMemory) {
        switch (number()) {
        case 7:
            return QStringLiteral("Out of memory");
        case 340:
            return QStringLiteral("Control array element doesn't exist");
        default:
            return QStringLiteral("Application-defined or object-defined error");
        }
    }
    return QStringLiteral("Automation error");
}

QString Error::message() const
{
    QString shown = QString::number(number());
    // Failed shows as -2147467259 (80004005), while control error 340 shows as 340 alone.
    if (number() == m_status) // shown as a status: add its hexadecimal form
        shown += QStringLiteral(" (%1)").arg(static_cast<quint32>(m_status), 8, 16, QLatin1Char('0'));
    return QStringLiteral("Run-time error '%1':\n\n%2").arg(shown, description());
}

const char *Error::what() const noexcept
{
    return m_what.constData();
}

void check(Status status, const QString &objectName, const char *member)
{
    if (status < 0)
        throw Error(status, objectName, member);
}

Status setCaption(QWidget *control, const QString &text)
{
    // Tested before the text is touched, so a matched control keeps its old caption.
    if (activeFault && activeFault->m_matches(control))
        return activeFault->m_status;
    if (auto *label = qobject_cast<QLabel *>(control))
        label->setText(text);
    else
        control->setWindowTitle(text);
    return Ok;
}

void raiseEvent(QWidget *form, const std::function<void()> &handler)
{
    // Only Error is caught; any other exception passes on to the caller.
    try {
        handler();
    } catch (const Error &error) {
        QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(), error.message(),
                        QMessageBox::Ok, form);
        box.exec();
        // The form is left half refreshed: end here, before any other event reaches it.
        std::fflush(nullptr);
        std::_Exit(EXIT_FAILURE);
    }
}

StartupGuard::StartupGuard()
{
    // Fontconfig warns about a malformed LANG unless told the language it
    // matches for; the window's writing system is Japanese anyway.
    if (qEnvironmentVariableIsEmpty("FC_LANG"))
        qputenv("FC_LANG", "ja");
    previousHandler = qInstallMessageHandler(holdMessage);
}

StartupGuard::~StartupGuard()
{
    release();
}

void StartupGuard::release()
{
    // Swaps and tests in one step: on a second call the handler replaced is no longer holdMessage,
    // so nothing is replayed twice.
    if (qInstallMessageHandler(previousHandler) != holdMessage)
        return; // released already
    for (const HeldMessage &message : std::exchange(heldMessages, {})) {
        const QMessageLogContext context(message.file.constData(), message.line, message.function.constData(),
                                         message.category.constData());
        // Reaches the restored handler; with holdMessage still installed it would be held again.
        qt_message_output(message.type, context, message.text);
    }
}

CaptionFault::CaptionFault(std::function<bool(const QWidget *)> matches, Status status)
    : m_matches(std::move(matches))
    , m_status(status)
{
    // One fault at a time, as the destructor clears the pointer and restores no earlier fault.
    Q_ASSERT(!activeFault);
    activeFault = this;
}

CaptionFault::~CaptionFault()
{
    activeFault = nullptr;
}

} // namespace Runtime
