// SPDX-License-Identifier: MIT
#include "controls.h"

#include "captionfault.h"

#include <QLabel>

namespace Runtime {

namespace {
const CaptionFault *activeFault = nullptr;
}

Status setCaption(QWidget *control, const QString &text)
{
    if (const Status status = CaptionFault::statusFor(control); status != Ok)
        return status;
    if (auto *label = qobject_cast<QLabel *>(control))
        label->setText(text);
    else
        control->setWindowTitle(text);
    return Ok;
}

CaptionFault::CaptionFault(std::function<bool(const QWidget *)> matches, Status status)
    : m_matches(std::move(matches))
    , m_status(status)
{
    Q_ASSERT(!activeFault);
    activeFault = this;
}

CaptionFault::~CaptionFault()
{
    activeFault = nullptr;
}

Status CaptionFault::statusFor(const QWidget *control)
{
    return activeFault && activeFault->m_matches(control) ? activeFault->m_status : Ok;
}

} // namespace Runtime
