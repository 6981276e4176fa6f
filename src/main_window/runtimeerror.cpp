// SPDX-License-Identifier: MIT
#include "runtimeerror.h"

using namespace Qt::StringLiterals;

namespace Runtime {

namespace {
constexpr bool isControlError(Status status)
{
    return (static_cast<quint32>(status) & 0xFFFF0000u) == 0x800A0000u;
}
} // namespace

Error::Error(Status status, QString objectName, QByteArray member)
    : m_status(status)
    , m_objectName(std::move(objectName))
    , m_member(std::move(member))
{
    m_what = (message() + u" ("_s + m_objectName + u'.' + QString::fromLatin1(m_member) + u')').toUtf8();
}

qint32 Error::number() const
{
    // A control error carries its number in the low word, and a few system
    // statuses have numbers of their own; any other status stands as it is.
    if (isControlError(m_status))
        return m_status & 0xFFFF;
    return m_status == OutOfMemory ? 7 : m_status;
}

QString Error::description() const
{
    if (isControlError(m_status) || m_status == OutOfMemory) {
        switch (number()) {
        case 7:
            return u"Out of memory"_s;
        case 340:
            return u"Control array element doesn't exist"_s;
        default:
            return u"Application-defined or object-defined error"_s;
        }
    }
    return u"Automation error"_s;
}

QString Error::message() const
{
    QString shown = QString::number(number());
    if (number() == m_status) // shown as a status: add its hexadecimal form
        shown += u" (%1)"_s.arg(static_cast<quint32>(m_status), 8, 16, QChar(u'0'));
    return u"Run-time error '%1':\n\n%2"_s.arg(shown, description());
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

} // namespace Runtime
