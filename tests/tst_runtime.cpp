// SPDX-License-Identifier: MIT
#include "captionfault.h"
#include "controls.h"
#include "runtimeerror.h"

#include <QLabel>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace Runtime;

class TestRuntime : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void controlArrayItem_data();
    void controlArrayItem();
    void failingStatusBecomesError_data();
    void failingStatusBecomesError();
    void successIsNoError();
    void captionFault();
};

void TestRuntime::controlArrayItem_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("exists");

    QTest::newRow("-1") << -1 << false;
    QTest::newRow("0") << 0 << true;
    QTest::newRow("1") << 1 << true;
    QTest::newRow("2") << 2 << false;
}

void TestRuntime::controlArrayItem()
{
    QFETCH(int, index);
    QFETCH(bool, exists);

    QLabel first;
    QLabel second;
    const ControlArray<QLabel> labels(u"lblMain"_s, {&first, &second});
    QLabel *element = nullptr;
    const Status status = labels.item(index, element);
    if (exists) {
        QCOMPARE(status, Ok);
        QCOMPARE(element, index == 0 ? &first : &second);
    } else {
        QVERIFY(status < 0);
        QCOMPARE(element, nullptr);
        QCOMPARE(Error(status, labels.name(), "Item").number(), 340);
    }
}

void TestRuntime::failingStatusBecomesError_data()
{
    QTest::addColumn<Status>("status");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("message");

    // The run-time's numbering: control errors by their low word, E_OUTOFMEMORY as 7,
    // any other status as itself with its hexadecimal form.
    QTest::newRow("340") << controlError(340) << 340
                         << u"Run-time error '340':\n\nControl array element doesn't exist"_s;
    QTest::newRow("out of memory") << OutOfMemory << 7 << u"Run-time error '7':\n\nOut of memory"_s;
    QTest::newRow("E_FAIL") << Failed << -2147467259
                            << u"Run-time error '-2147467259 (80004005)':\n\nAutomation error"_s;
}

void TestRuntime::failingStatusBecomesError()
{
    QFETCH(Status, status);
    QFETCH(int, number);
    QFETCH(QString, message);

    try {
        check(status, u"lblMain"_s, "Caption");
        QFAIL("a negative status must raise");
    } catch (const Error &error) {
        QCOMPARE(error.status(), status);
        QCOMPARE(error.objectName(), u"lblMain"_s);
        QCOMPARE(error.member(), "Caption");
        QCOMPARE(error.number(), number);
        QCOMPARE(error.message(), message);
    }
}

void TestRuntime::successIsNoError()
{
    check(Ok, u"lblMain"_s, "Caption");
    check(1, u"lblMain"_s, "Caption"); // positive statuses are successes too
}

void TestRuntime::captionFault()
{
    QLabel label;
    QWidget window;
    QCOMPARE(setCaption(&label, u"label"_s), Ok);
    QCOMPARE(setCaption(&window, u"title"_s), Ok);
    {
        const CaptionFault fault([&label](const QWidget *control) { return control == &label; }, Failed);
        QCOMPARE(setCaption(&label, u"changed"_s), Failed);
        QCOMPARE(setCaption(&window, u"changed"_s), Ok);
    }
    QCOMPARE(label.text(), u"label"_s);
    QCOMPARE(window.windowTitle(), u"changed"_s);
    QCOMPARE(setCaption(&label, u"again"_s), Ok);
    QCOMPARE(label.text(), u"again"_s);
}

QTEST_MAIN(TestRuntime)
#include "tst_runtime.moc"
