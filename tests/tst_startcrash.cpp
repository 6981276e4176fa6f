// SPDX-License-Identifier: MIT
// A start that crashes, or that a sanitizer ends with its report, while it holds stderr and Qt's
// messages: both reach stderr.
#include <QProcess>
#include <QTest>

using namespace Qt::StringLiterals;

class StartCrashTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void crash_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("report"); // what the run time says of it, where it says anything

        QTest::newRow("segfault") << u"segfault"_s << (SANITIZED ? u"AddressSanitizer: SEGV"_s : QString());
        if (SANITIZED) {
            QTest::newRow("heap overflow") << u"heap-overflow"_s << u"AddressSanitizer: heap-buffer-overflow"_s;
            QTest::newRow("signed overflow") << u"signed-overflow"_s << u"runtime error: signed integer overflow"_s;
        }
    }

    void crash()
    {
        QFETCH(QString, fault);
        QFETCH(QString, report);
        QProcess start;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"NUVREL_START_FAULT"_s, fault);
        // No bus and no display to settle: the fault comes right after the guard is made.
        environment.remove(u"DBUS_SESSION_BUS_ADDRESS"_s);
        environment.remove(u"WAYLAND_DISPLAY"_s);
        start.setProcessEnvironment(environment);
        start.start(QStringLiteral(FAULTY_START), {});
        QVERIFY(start.waitForFinished(30000));
        QVERIFY(start.exitStatus() == QProcess::CrashExit || start.exitCode() != 0);
        const QString said = QString::fromLocal8Bit(start.readAllStandardError());
        QVERIFY2(said.contains(u"a message the start holds"_s), qPrintable(said));
        QVERIFY2(said.contains(report), qPrintable(said));
    }
};

QTEST_GUILESS_MAIN(StartCrashTest)
#include "tst_startcrash.moc"
