// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <exception>
#include <functional>

class QWidget;

// The few run-time services a form relies on beyond Qt: operations on
// controls that report a status, the run-time error that a failing status
// becomes, and the event boundary where such an error ends the program.
namespace Runtime {

// Negative is failure, in the layout of a COM HRESULT (severity, facility, code).
using Status = qint32;

constexpr Status Ok = 0;
constexpr Status controlError(quint16 number) // FACILITY_CONTROL: the code is the error number
{
    return static_cast<Status>(0x800A0000u | number);
}
constexpr Status OutOfMemory = static_cast<Status>(0x8007000Eu); // E_OUTOFMEMORY
constexpr Status Failed = static_cast<Status>(0x80004005u);      // E_FAIL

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

// Replaces the shown text: a label's text or a window's title.
[[nodiscard]] Status setCaption(QWidget *control, const QString &text);

// Controls of one kind and role, addressed by index from 0.
template<typename Control>
class ControlArray
{
public:
    ControlArray(QString name, QList<Control *> elements)
        : m_name(std::move(name))
        , m_elements(std::move(elements))
    {
    }

    QString name() const { return m_name; }

    [[nodiscard]] Status item(qsizetype index, Control *&element) const
    {
        if (index < 0 || index >= m_elements.size())
            return controlError(340); // "Control array element doesn't exist"
        element = m_elements.at(index);
        return Ok;
    }

private:
    QString m_name;
    QList<Control *> m_elements;
};

// Runs one event handler. A run-time error it raises is handled nowhere in
// the program: show the standard message, then end the process with status 1.
void raiseEvent(QWidget *form, const std::function<void()> &handler);

// Lives across the construction of the application object. Qt reports a
// display it cannot open with several lines and an abort; this holds back
// what Qt says meanwhile and, in that case, prints one line and ends the
// process with status 1. release() hands on what was held back.
class StartupGuard
{
public:
    StartupGuard();
    ~StartupGuard();
    StartupGuard(const StartupGuard &) = delete;
    StartupGuard &operator=(const StartupGuard &) = delete;

    void release();
};

// Test seam: while one of these lives, a caption assignment to a control
// it matches returns its status instead of changing the text.
class CaptionFault
{
public:
    CaptionFault(std::function<bool(const QWidget *)> matches, Status status);
    ~CaptionFault();
    CaptionFault(const CaptionFault &) = delete;
    CaptionFault &operator=(const CaptionFault &) = delete;

private:
    friend Status setCaption(QWidget *, const QString &);
    std::function<bool(const QWidget *)> m_matches;
    Status m_status;
};

} // namespace Runtime
