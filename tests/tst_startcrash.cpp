// SPDX-License-Identifier: MIT
// A start that crashes stays the crash it was: the same signal, the sanitizer's report whole, what
// was said before it said, and no line of the start's that would blame the display.
#include <QProcess>
#include <QTest>

#include <sys/socket.h>
#include <unistd.h>

#include <csignal>

using namespace Qt::StringLiterals;

class StartCrashTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void crash_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("signal"); // 0: the process ends with a failure status instead
        QTest::addColumn<QString>("report"); // what a sanitizer says of it, where it says anything
        QTest::addColumn<bool>("closedSocket"); // an inherited socket whose peer has closed

        const QString segv = SANITIZED ? u"AddressSanitizer: SEGV"_s : QString();
        QTest::newRow("segfault") << u"segfault"_s << (SANITIZED ? 0 : SIGSEGV) << segv << false;
        QTest::newRow("segfault, with a closed socket") << u"segfault"_s << (SANITIZED ? 0 : SIGSEGV) << segv << true;
        QTest::newRow("abort") << u"abort"_s << SIGABRT << QString() << false;
        QTest::newRow("trap") << u"trap"_s << SIGTRAP << QString() << false;
        if (SANITIZED) {
            QTest::newRow("heap overflow") << u"heap-overflow"_s << 0 << u"AddressSanitizer: heap-buffer-overflow"_s << false;
            QTest::newRow("signed overflow") << u"signed-overflow"_s << 0 << u"runtime error: signed integer overflow"_s
                                             << false;
        }
    }

    void crash()
    {
        QFETCH(QString, fault);
        QFETCH(int, signal);
        QFETCH(QString, report);
        QFETCH(bool, closedSocket);
        int pair[2] = {-1, -1};
        if (closedSocket) {
            // Inherited by the start, without close-on-exec.
            QVERIFY(socketpair(AF_UNIX, SOCK_STREAM, 0, pair) == 0);
            close(pair[1]);
        }
        QProcess start;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"NUVREL_START_FAULT"_s, fault);
        environment.insert(u"DISPLAY"_s, u":98"_s);
        // No bus and no compositor to ask: the fault comes right after the start has settled.
        environment.remove(u"DBUS_SESSION_BUS_ADDRESS"_s);
        environment.remove(u"WAYLAND_DISPLAY"_s);
        start.setProcessEnvironment(environment);
        start.start(QStringLiteral(FAULTY_START), {});
        QVERIFY(start.waitForFinished(30000));
        if (closedSocket)
            close(pair[0]);
        const QString said = QString::fromLocal8Bit(start.readAllStandardError());
        if (signal) {
            QCOMPARE(start.exitStatus(), QProcess::CrashExit);
            QCOMPARE(start.exitCode(), signal);
        } else {
            QVERIFY2(start.exitStatus() == QProcess::CrashExit || start.exitCode() != 0, qPrintable(said));
        }
        QVERIFY2(said.contains(u"a message of the start"_s), qPrintable(said));
        QVERIFY2(said.contains(report), qPrintable(said));
        QVERIFY2(!said.contains(u"nuvrel: "_s), qPrintable(said));
    }
};

QTEST_GUILESS_MAIN(StartCrashTest)
#include "tst_startcrash.moc"
