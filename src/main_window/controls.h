// SPDX-License-Identifier: MIT
#pragma once

#include "status.h"

#include <QList>
#include <QString>

class QWidget;

// The operations on controls that can fail: each returns a status, which
// the caller hands to Runtime::check().
namespace Runtime {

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

} // namespace Runtime
