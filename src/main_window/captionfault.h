// SPDX-License-Identifier: MIT
#pragma once

#include "status.h"

#include <functional>

class QWidget;

namespace Runtime {

// For tests only: while one of these lives, a caption assignment to a
// control it matches returns its status instead of changing the text.
class CaptionFault
{
public:
    CaptionFault(std::function<bool(const QWidget *)> matches, Status status);
    ~CaptionFault();
    CaptionFault(const CaptionFault &) = delete;
    CaptionFault &operator=(const CaptionFault &) = delete;

    // The status for a caption assignment to `control`: the fault's when one is active and matches, else Ok.
    static Status statusFor(const QWidget *control);

private:
    std::function<bool(const QWidget *)> m_matches;
    Status m_status;
};

} // namespace Runtime
