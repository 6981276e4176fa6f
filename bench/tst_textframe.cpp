// SPDX-License-Identifier: MIT
#include "textframe.h"

#include <QTest>

class TestTextFrame : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void textFrame_data();
    void textFrame();
};

void TestTextFrame::textFrame_data()
{
    QTest::addColumn<long>("ink");
    QTest::addColumn<long>("settledInk");
    QTest::addColumn<bool>("isText");

    // Synthetic counts on the scale Xvfb's GetImage gives for the 250 x 170 window: all of its
    // 42,500 pixels are dark before the first paint, about 1,250 once its texts are drawn.
    QTest::newRow("mapped, not yet painted (all dark)") << 42500L << 1250L << false;
    QTest::newRow("half drawn") << 625L << 1250L << false;
    QTest::newRow("settled") << 1250L << 1250L << true;
    QTest::newRow("settled, a few pixels off") << 1200L << 1250L << true;
    QTest::newRow("a fifth too much ink") << 1500L << 1250L << false;
    // The bound itself: a tenth off either way is text, a pixel more is not.
    QTest::newRow("a tenth too much ink") << 1375L << 1250L << true;
    QTest::newRow("a tenth and a pixel too much ink") << 1376L << 1250L << false;
    QTest::newRow("a tenth too little ink") << 1125L << 1250L << true;
    QTest::newRow("a tenth and a pixel too little ink") << 1124L << 1250L << false;
    QTest::newRow("a window that never shows ink") << 0L << 0L << false;
}

void TestTextFrame::textFrame()
{
    QFETCH(long, ink);
    QFETCH(long, settledInk);
    QFETCH(bool, isText);

    QCOMPARE(isTextFrame(ink, settledInk), isText);
}

QTEST_GUILESS_MAIN(TestTextFrame)
#include "tst_textframe.moc"
