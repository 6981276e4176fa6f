// SPDX-License-Identifier: MIT
#pragma once

#include <QObject>
#include <QSize>

class QWidget;

// Keeps a window of one size in the normal state. A maximized or full-screen window must be
// exactly the size the window system gives it, which a window of one size is not: on Wayland the
// compositor then ends the connection. Qt 6.4's own title bar there offers maximize whatever the
// window's flags, and a compositor may maximize or fill the screen on its own. So the window takes
// any size from the moment it is asked to leave the normal state, asks at once to be normal
// again, and takes its one size back when the window system reports it normal.
class NormalState : public QObject
{
    Q_OBJECT

public:
    // `window` is a top-level widget of one size.
    explicit NormalState(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void allowAnySize();

    QWidget *const m_window;
    QSize m_size; // the window's one size while it may take any other; empty otherwise
};
