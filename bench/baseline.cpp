// SPDX-License-Identifier: MIT
// The floor the benchmark compares nuvrel with: a bare Qt Widgets window with
// the same texts, faces and geometry (at 96 dpi), and nothing else. Texts and
// faces come from where the window takes them.
#include "calendartexts.h"
#include "faces.h"
#include "systemlocale.h"

#include <QApplication>
#include <QDate>
#include <QLabel>
#include <QPushButton>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QDate today = QDate::currentDate();
    const QString week = CalendarTexts::weekText(today);

    QWidget window;
    window.setFont(Faces::japanese(10.2, QFont::Normal));
    window.setFixedSize(250, 170);
    window.setWindowTitle(CalendarTexts::titleText(week));
    const CalendarTexts::MonthNames months = SystemLocale::monthNames();
    QLabel date(CalendarTexts::dateText(today, months), &window);
    // The window's face for the month names of the user's locale, as it chooses it.
    date.setFont(Faces::covering(Faces::japanese(12, QFont::Normal), {months.begin(), months.end()},
                                 QString::fromLocal8Bit(SystemLocale::timeLocaleName())));
    date.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    date.setGeometry(36, 32, 173, 25);
    QLabel line(CalendarTexts::weekLine(week), &window);
    line.setFont(Faces::japanese(12, QFont::Bold));
    line.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    line.setGeometry(36, 72, 173, 25);
    QPushButton button(u"&Refresh"_s, &window);
    button.setGeometry(172, 136, 65, 25);
    window.show();
    return QApplication::exec();
}
