// SPDX-License-Identifier: MIT
#pragma once

#include "calendartexts.h"
#include "controls.h"

#include <QWidget>

#include <array>

class Clock;
class QLabel;
class QPushButton;

// The program's only window: today's date, the week line, and the week in the title.
// frmMain, lblMain, cmdMain and ShowWeek keep the names the window was designed with, kind
// prefix and role, on purpose: they are the names its description and its users know.
class frmMain : public QWidget
{
    Q_OBJECT

public:
    // Builds the window and raises Load, so it is filled before it is first shown. The month
    // names are the user's, chosen once at start; `language` is theirs (a POSIX locale name or
    // BCP 47 tag, empty when unknown), for the face that draws them. Every caption goes through
    // setCaption.
    frmMain(const Clock &clock, CalendarTexts::MonthNames monthNames, const QString &language = {},
            Runtime::CaptionSetter setCaption = Runtime::setCaption, QWidget *parent = nullptr);

    // Once shown, the window tells the window manager again that it has one size.
    void setVisible(bool visible) override;

Q_SIGNALS:
    // A press of Refresh has set all three texts anew.
    void refreshed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void formLoad();
    void cmdMainClick();
    void ShowWeek();
    void assignCaption(QWidget *control, const QString &text);

    void fitDateTexts();

    const Clock &m_clock;
    const CalendarTexts::MonthNames m_monthNames;
    const Runtime::CaptionSetter m_setCaption;
    const std::array<QLabel *, 2> lblMain; // the date line, then the week line
    QPushButton *cmdMain;
};
