// SPDX-License-Identifier: MIT
// A window whose caption assignment fails, driven by tst_frmmain.
//   failing_window load     the title assignment fails during Load
//   failing_window refresh  lblMain element 1 fails on the first refresh, a day later
//   failing_window return   the same, the refresh asked for by Return pressed on the window
// While the error message is up, it prints what the user sees, then presses OK.
#include "fakeclock.h"
#include "frmmain.h"
#include "testtexts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// One line per key; newlines inside a value are written as \n.
void print(const char *key, QString value)
{
    std::printf("%s=%s\n", key, value.replace(u'\n', u"\\n"_s).toUtf8().constData());
}

void reportWhenErrorShows()
{
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box)
        return;
    print("boxTitle", box->windowTitle());
    print("boxText", box->text());
    print("boxButtons", QString::number(box->buttons().size()) + u' ' + box->buttons().constFirst()->text());
    for (QWidget *topLevel : QApplication::topLevelWidgets()) {
        auto *widget = qobject_cast<frmMain *>(topLevel);
        if (!widget)
            continue;
        const auto labels = widget->findChildren<QLabel *>(u"lblMain"_s);
        print("label0", labels.at(0)->text());
        print("label1", labels.at(1)->text());
        print("title", widget->windowTitle());
        print("visible", widget->isVisible() ? u"yes"_s : u"no"_s);
    }
    std::fflush(stdout);
    box->button(QMessageBox::Ok)->click();
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(u"Nuvrel"_s);
    const bool failLoad = argc > 1 && qstrcmp(argv[1], "load") == 0;

    QTimer watcher;
    watcher.callOnTimeout(&app, reportWhenErrorShows);
    watcher.start(10);

    // The caption assignment fails for the control `fails` matches, and works for the others.
    std::function<bool(const QWidget *)> fails;
    Runtime::Status failure = Runtime::Ok;
    auto setCaption = [&fails, &failure](QWidget *control, const QString &text) {
        return fails && fails(control) ? failure : Runtime::setCaption(control, text);
    };
    if (failLoad) {
        fails = [](const QWidget *control) { return control->isWindow(); };
        failure = Runtime::OutOfMemory;
    }

    FakeClock clock(QDate(2000, 9, 16)); // a Saturday in week 38
    frmMain window(clock, TestTexts::englishMonths, {}, setCaption);
    window.show();

    const QLabel *weekLabel = window.findChildren<QLabel *>(u"lblMain"_s).at(1);
    fails = [weekLabel](const QWidget *control) { return control == weekLabel; };
    failure = Runtime::Failed;
    clock.date = clock.date.addDays(1);
    const bool byReturn = argc > 1 && qstrcmp(argv[1], "return") == 0;
    QTimer::singleShot(0, &window, [&window, byReturn] {
        if (byReturn)
            QCoreApplication::postEvent(&window, new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
        else
            window.findChild<QPushButton *>(u"cmdMain"_s)->click();
    });
    return QApplication::exec();
}
