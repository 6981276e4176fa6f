// SPDX-License-Identifier: MIT
// The window drawn with the fonts the start leaves to Qt, or with all of them, driven by tst_fontset.
//   fontset_window grab restricted|all FILE  saves the shown window as a PNG
//   fontset_window families restricted|all   prints how many families Qt's font database holds
//   fontset_window boxes                     prints each text that draws a missing glyph (a box)
//                                            with the restricted fonts: the month names and
//                                            digits in the date line's face, the error messages
//                                            in the faces a message box takes
#include "clock.h"
#include "fontset.h"
#include "frmmain.h"
#include "runtimeerror.h"
#include "systemlocale.h"

#include <QApplication>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QLabel>
#include <QTextLayout>

#include <cstdio>
#include <cstring>

using namespace Qt::StringLiterals;

namespace {

// Whether Qt draws a glyph 0, the face's box for a letter it lacks, anywhere in `text`.
bool drawsBox(const QFont &font, const QString &text)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    while (layout.createLine().isValid()) {
    }
    layout.endLayout();
    for (const QGlyphRun &run : layout.glyphRuns()) {
        if (run.glyphIndexes().contains(0))
            return true;
    }
    return false;
}

int boxes(const frmMain &window, const CalendarTexts::MonthNames &months)
{
    int found = 0;
    const auto report = [&found](const QFont &font, const QString &text) {
        if (drawsBox(font, text)) {
            std::printf("box in %s: %s\n", font.family().toUtf8().constData(), text.toUtf8().constData());
            ++found;
        }
    };
    const QList<QLabel *> labels = window.findChildren<QLabel *>(u"lblMain"_s);
    if (labels.isEmpty())
        return -1;
    const QFont dateFont = labels.first()->font(); // the date line, made first
    for (const QString &month : months)
        report(dateFont, month);
    report(dateFont, u"0123456789"_s);
    using namespace Runtime;
    for (const Status status : {Failed, OutOfMemory, controlError(380)}) {
        const QString message = Error(status, u"lblMain"_s, "Caption").message();
        report(QApplication::font("QMessageBox"), message);
        report(window.font(), message);
    }
    return found;
}

} // namespace

int main(int argc, char *argv[])
{
    const bool grab = argc == 4 && std::strcmp(argv[1], "grab") == 0;
    const bool families = argc == 3 && std::strcmp(argv[1], "families") == 0;
    const bool check = argc == 2 && std::strcmp(argv[1], "boxes") == 0;
    if (!grab && !families && !check) {
        std::fprintf(stderr, "usage: fontset_window grab restricted|all FILE | families restricted|all | boxes\n");
        return 2;
    }
    const bool restricted = check || std::strcmp(argv[2], "restricted") == 0;

    // As the program's own start does.
    if (qEnvironmentVariableIsEmpty("FC_LANG"))
        qputenv("FC_LANG", "ja");
    if (restricted)
        FontSet::restrictToWindow();
    QApplication app(argc, argv);
    if (families) {
        std::printf("%lld\n", static_cast<long long>(QFontDatabase::families().size()));
        return 0;
    }

    const SystemClock clock;
    const CalendarTexts::MonthNames months = SystemLocale::monthNames();
    frmMain window(clock, months, QString::fromLocal8Bit(SystemLocale::timeLocaleName()));
    if (check)
        return boxes(window, months) == 0 ? 0 : 1;
    window.show();
    QApplication::processEvents();
    return window.grab().toImage().save(QString::fromLocal8Bit(argv[3]), "PNG") ? 0 : 1;
}
