// SPDX-License-Identifier: MIT
#include "firstbuffer.h"

#include <QTest>

// Replays short Wayland client logs through FirstBuffer and checks at which line it reports the
// window's first frame. Each data row holds a log and the zero-based index of the expected line,
// and firstFrame() feeds the lines in order until one is accepted. The logs are literals, so no
// compositor runs.
class TestFirstBuffer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstFrame_data();
    void firstFrame();
};

void TestFirstBuffer::firstFrame_data()
{
    QTest::addColumn<QByteArrayList>("log");
    QTest::addColumn<int>("frameLine"); // -1: none

    // The rows share these three lines: surface 7 becomes the window's, gets a buffer, and is
    // committed. A row varies their order or puts other lines between them.
    const QByteArray toplevel = "[ 619911.989]  -> xdg_wm_base@3.get_xdg_surface(new id xdg_surface@13, wl_surface@7)";
    const QByteArray attach = "[ 620148.751]  -> wl_surface@7.attach(wl_buffer@19, 0, 0)";
    const QByteArray commit = "[ 620148.763]  -> wl_surface@7.commit()";

    // As Qt logs it: an empty commit before the first configure, then the painted buffer.
    QTest::newRow("window") << QByteArrayList{"[ 619909.846]  -> wl_compositor@4.create_surface(new id wl_surface@7)",
                                              toplevel,
                                              "[ 620097.064]  -> wl_surface@7.commit()",
                                              "[ 620097.788] xdg_surface@13.configure(1)",
                                              "[ 620097.820]  -> xdg_surface@13.ack_configure(1)",
                                              attach,
                                              "[ 620148.757]  -> wl_surface@7.damage_buffer(3, 30, 250, 170)",
                                              commit}
                            << 7;
    // Surface 21 commits a buffer first, at index 2, but was never given an xdg_surface; the
    // window's own commit is at index 4.
    QTest::newRow("a cursor's buffer is no frame")
        << QByteArrayList{toplevel, "[ 620100.100]  -> wl_surface@21.attach(wl_buffer@22, 0, 0)",
                          "[ 620100.200]  -> wl_surface@21.commit()", attach, commit}
        << 4;
    QTest::newRow("a surface before it is the window's")
        << QByteArrayList{attach, commit, toplevel, "[ 620097.064]  -> wl_surface@7.commit()"} << -1;
    QTest::newRow("buffer taken away again") << QByteArrayList{toplevel, attach,
                                                               "[ 620148.752]  -> wl_surface@7.attach(nil, 0, 0)", commit}
                                             << -1;
    // Only lines with "->" are requests the client sent, so the last line's commit, which lacks
    // the arrow, must not complete the frame.
    QTest::newRow("events are not requests")
        << QByteArrayList{toplevel, attach, "[ 620150.254] wl_surface@7.enter(wl_output@10)",
                          "[ 620150.300] wl_surface@7.commit()"}
        << -1;
    // wl_surface@7 is not wl_surface@70.
    QTest::newRow("another id with the same digits")
        << QByteArrayList{toplevel, "[ 620148.751]  -> wl_surface@70.attach(wl_buffer@19, 0, 0)",
                          "[ 620148.763]  -> wl_surface@70.commit()"}
        << -1;
}

void TestFirstBuffer::firstFrame()
{
    QFETCH(QByteArrayList, log);
    QFETCH(int, frameLine);

    // A new object for each row, because the answer to a line depends on the lines fed before it.
    FirstBuffer frame;
    int found = -1;
    // Stops at the first accepted line, so a later match cannot replace it.
    for (int i = 0; i < log.size() && found < 0; ++i)
        if (frame.feed(std::string_view(log[i].constData(), log[i].size())))
            found = i;
    QCOMPARE(found, frameLine);
}

QTEST_GUILESS_MAIN(TestFirstBuffer)
#include "tst_firstbuffer.moc"
