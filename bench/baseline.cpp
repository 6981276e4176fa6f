// SPDX-License-Identifier: MIT
// The floor the benchmark compares nuvrel with: a bare Qt Widgets window with
// the same texts, fonts and geometry (at 96 dpi), and nothing else.
#include "calendartexts.h"

#include <QApplication>
#include <QDate>
#include <QLabel>
#include <QLocale>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {
QFont face(qreal pointSize, QFont::Weight weight)
{
    QFont font;
    font.setFamilies({u"\uFF2D\uFF33 \uFF30\u30B4\u30B7\u30C3\u30AF"_s, u"Noto Sans CJK JP"_s, u"VL PGothic"_s,
                      u"IPAPGothic"_s});
    font.setPointSizeF(pointSize);
    font.setWeight(weight);
    return font;
}
} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QDate today = QDate::currentDate();
    const QString week = CalendarTexts::weekText(today);

    QWidget window;
    window.setFont(face(10.2, QFont::Normal));
    window.setFixedSize(250, 170);
    window.setWindowTitle(CalendarTexts::titleText(week));
    CalendarTexts::MonthNames months;
    for (int month = 1; month <= 12; ++month)
        months[month - 1] = QLocale::system().monthName(month);
    QLabel date(CalendarTexts::dateText(today, months), &window);
    date.setFont(face(12, QFont::Normal));
    date.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    date.setGeometry(36, 32, 173, 25);
    QLabel line(CalendarTexts::weekLine(week), &window);
    line.setFont(face(12, QFont::Bold));
    line.setAlignment(Qt::AlignLeft | Qt::AlignTop);
    line.setGeometry(36, 72, 173, 25);
    QPushButton button(u"&Refresh"_s, &window);
    button.setGeometry(172, 136, 65, 25);
    window.show();
    return QApplication::exec();
}
