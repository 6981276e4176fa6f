// SPDX-License-Identifier: MIT
// The floor the benchmark compares nuvrel with: a bare Qt Widgets window in Qt's default font,
// with texts like the window's (today's day and month, the Japanese week line, a button) at the
// same geometry, and none of nuvrel's code.
#include <QApplication>
#include <QDate>
#include <QLabel>
#include <QLocale>
#include <QPushButton>

using namespace Qt::StringLiterals;

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QDate today = QDate::currentDate();
    // Weeks from Sunday; week 1 holds 1 January.
    const int sundayFirst = QDate(today.year(), 1, 1).dayOfWeek() % 7;
    const QString week = QString::number((today.dayOfYear() - 1 + sundayFirst) / 7 + 1);

    QWidget window;
    window.setFixedSize(250, 170);
    window.setWindowTitle(u"["_s + week + u"] bare Qt window"_s);
    QLabel date(QLocale::system().toString(today, u"d MMMM"_s), &window);
    date.setGeometry(36, 32, 173, 25);
    QLabel line(u"\u4ECA\u9031\u306F \u7B2C "_s + week + u" \u9031\u76EE"_s, &window);
    line.setGeometry(36, 72, 173, 25);
    QPushButton button(u"&Refresh"_s, &window);
    button.setGeometry(172, 136, 65, 25);
    window.show();
    return QApplication::exec();
}
