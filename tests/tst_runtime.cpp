// SPDX-License-Identifier: MIT
#include "controls.h"
#include "runtimeerror.h"

#include <QLabel>
#include <QTest>

#include <limits>

using namespace Qt::StringLiterals;

using namespace Runtime;

// Checks that a negative status passed to check() surfaces as an Error with its details, that
// other statuses raise nothing, and that a caption lands on the right widget property. Qt Test
// calls the slot with the _data suffix first to fill a table, then runs its partner once per row.
class TestRuntime : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void failingStatusBecomesError_data();
    void failingStatusBecomesError();
    void successIsNoError_data();
    void successIsNoError();
    void setCaption();
};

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
    // The number is 0x80004005 read as a signed 32-bit value: 2147500037 - 4294967296 =
    // -2147467259.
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
        // Reached only when check() returns. Every comparison sits in the handler, so without this
        // line a missing exception would pass.
        QFAIL("a negative status must raise");
    } catch (const Error &error) {
        QCOMPARE(error.status(), status);
        QCOMPARE(error.objectName(), u"lblMain"_s);
        QCOMPARE(error.member(), "Caption");
        QCOMPARE(error.number(), number);
        QCOMPARE(error.message(), message);
    }
}

void TestRuntime::successIsNoError_data()
{
    QTest::addColumn<Status>("status");

    // Not negative: a success, whatever its value.
    QTest::newRow("Ok") << Ok;
    QTest::newRow("1") << Status(1);
    QTest::newRow("largest") << Status(std::numeric_limits<Status>::max());
}

void TestRuntime::successIsNoError()
{
    QFETCH(Status, status);

    try {
        // Returning normally is the pass condition, so nothing needs comparing afterwards.
        check(status, u"lblMain"_s, "Caption");
    } catch (const Error &error) {
        QFAIL(qPrintable(u"a success raised: "_s + error.message()));
    }
}

void TestRuntime::setCaption()
{
    // A label's caption is its text, a window's its title.
    QWidget window;
    // Declared after its parent, so it is destroyed first and the window never deletes a stack
    // object.
    QLabel label(&window);
    window.setWindowTitle(u"title"_s);
    // The qualifier is needed: inside this slot the plain name finds the slot itself.
    QCOMPARE(Runtime::setCaption(&label, u"label"_s), Ok);
    QCOMPARE(label.text(), u"label"_s);
    QCOMPARE(window.windowTitle(), u"title"_s);
    QCOMPARE(Runtime::setCaption(&window, u"changed"_s), Ok);
    QCOMPARE(window.windowTitle(), u"changed"_s);
    // The label must keep its text when its parent's title changes.
    QCOMPARE(label.text(), u"label"_s);
}

QTEST_MAIN(TestRuntime)
#include "tst_runtime.moc"
