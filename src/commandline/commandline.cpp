// SPDX-License-Identifier: MIT
#include "commandline.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace CommandLine {

void settle(int argc, char **argv)
{
    QCoreApplication::setApplicationName(u"Nuvrel"_s);
    QCoreApplication::setApplicationVersion(QString::fromUtf8(NUVREL_VERSION));
    if (argc < 2)
        return;
    QCommandLineParser parser;
    // Qt's options are words after one dash, as in X programs.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(u"Shows today's date and the week of the year.\nQt's own options, "
                                     "such as -display and -platform, are taken too; see nuvrel(1)."_s);
    // Qt's --help-all would list Qt's options only with a QGuiApplication, which needs a display.
    const QCommandLineOption help({u"h"_s, u"help"_s}, u"Displays help on commandline options."_s);
    parser.addOption(help);
    parser.addVersionOption();
    const auto addHidden = [&parser](QCommandLineOption option) {
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    };
    // Those QGuiApplication, QApplication and the X11 platform read (their documented options).
    for (const QString &name : {u"platform"_s, u"platformpluginpath"_s, u"platformtheme"_s, u"plugin"_s,
                                u"qmljsdebugger"_s, u"qwindowgeometry"_s, u"qwindowicon"_s, u"qwindowtitle"_s,
                                u"session"_s, u"style"_s, u"stylesheet"_s, u"display"_s, u"geometry"_s})
        addHidden(QCommandLineOption(name, QString(), u"value"_s));
    addHidden(QCommandLineOption(u"reverse"_s));
    addHidden(QCommandLineOption(u"widgetcount"_s));
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    if (!parser.parse(arguments)) {
        std::fprintf(stderr, "nuvrel: %s\n", qPrintable(parser.errorText()));
        std::exit(2);
    }
    if (const QStringList unexpected = parser.positionalArguments(); !unexpected.isEmpty()) {
        std::fprintf(stderr, "nuvrel: Unexpected argument '%s'.\n", qPrintable(unexpected.first()));
        std::exit(2);
    }
    if (parser.isSet(u"version"_s))
        parser.showVersion();
    if (parser.isSet(help)) {
        // The usage line names the program as it was started, from the application object.
        QCoreApplication application(argc, argv);
        parser.showHelp();
    }
}

} // namespace CommandLine
