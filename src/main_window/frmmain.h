// SPDX-License-Identifier: MIT
#pragma once

#include "controls.h"

#include <QWidget>

class Clock;
class QLabel;
class QPushButton;

// The program's only window: today's date, the week line, and the week in the title.
class frmMain : public QWidget
{
    Q_OBJECT

public:
    // Builds the window and raises Load, so it is filled before it is first shown.
    explicit frmMain(const Clock &clock, QWidget *parent = nullptr);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void formLoad();
    void cmdMainClick();
    void ShowWeek();

    const Clock &m_clock;
    Runtime::ControlArray<QLabel> lblMain;
    QPushButton *cmdMain;
};
