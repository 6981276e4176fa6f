// SPDX-License-Identifier: MIT
#pragma once

#include "status.h"

#include <QByteArray>
#include <QString>

#include <exception>

// The run-time error a failing status becomes. Nothing in the program handles
// it: it travels up to the event that started the work (see eventboundary.h).
namespace Runtime {

class Error : public std::exception
{
public:
    Error(Status status, QString objectName, QByteArray member);

    Status status() const { return m_status; }
    QString objectName() const { return m_objectName; }
    QByteArray member() const { return m_member; }

    // The number and description the error message shows, and the message itself.
    qint32 number() const;
    QString description() const;
    QString message() const;

    const char *what() const noexcept override;

private:
    Status m_status;
    QString m_objectName;
    QByteArray m_member;
    QByteArray m_what;
};

// Turns a failing status into a run-time error at once; returns otherwise.
void check(Status status, const QString &objectName, const char *member);

} // namespace Runtime
