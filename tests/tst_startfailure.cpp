// SPDX-License-Identifier: MIT
#include "startfailure.h"

#include <QTest>

using namespace Qt::StringLiterals;

using Messages = QList<StartMessage>;

// What Qt 6.4.2 (Debian 12) said, as its message handler received each message, while it failed to
// start in each way: type, category (none for the Wayland client's own message) and text, taken
// down from a bare QApplication with qt.core.library debug messages on, and Qt's fatal text.
namespace {

// Checks the single line that failureLine() makes of Qt's start messages, its fatal text and the
// two display variables, and the display that awaitedDisplay() names from the messages so far.
// Small helpers build the messages, so that a row reads as the sequence one failed start gave. A
// callback that stands in for the second X connection returns the row's diagnosis and counts its
// calls, so a row settles both the wording and whether that connection is made.
const QString noPlugin = u"This application failed to start because no Qt platform plugin could be initialized. "
                         u"Reinstalling the application may fix this problem.\n\nAvailable platform plugins are: "
                         u"wayland-egl, minimal, linuxfb, offscreen, xcb, eglfs, vnc, vkkhrdisplay, minimalegl, "
                         u"wayland.\n"_s;

// The type defaults to info, which the "Could not load" messages have; "Could not find" comes as a
// warning, so that row passes its type.
StartMessage plugin(const QString &text, QtMsgType type = QtInfoMsg)
{
    return {type, "qt.qpa.plugin", text};
}

StartMessage xcb(const QString &text)
{
    return {QtWarningMsg, "qt.qpa.xcb", text};
}

// Names the plugin but gives no reason, so in the rows that end with it the reason has to come
// from an earlier message, the display variables or the diagnosis.
const StartMessage xcbGaveUp = plugin(u"Could not load the Qt platform plugin \"xcb\" in \"\" even though it was found."_s);

// Successful and failed loads share this type and category; only the text tells them apart.
StartMessage library(const QString &text)
{
    return {QtDebugMsg, "qt.core.library", text};
}

const StartMessage xcbLoaded = library(u"\"/usr/lib/x86_64-linux-gnu/qt6/plugins/platforms/libqxcb.so\" loaded library"_s);

} // namespace

class StartFailureTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void failureLine_data()
    {
        QTest::addColumn<Messages>("messages");
        QTest::addColumn<QString>("fatal");
        QTest::addColumn<QByteArray>("display");
        QTest::addColumn<QByteArray>("waylandDisplay");
        QTest::addColumn<int>("diagnosis"); // what a second connection finds, where one is made
        QTest::addColumn<QString>("line");

        // A negative value means that the callback must not be called; failureLine() below then
        // expects a count of 0.
        const auto none = -1;
        // Qt's warning becomes the line word for word behind the "nuvrel: " prefix, in preference
        // to the longer fatal text.
        QTest::newRow("missing plugin")
            << Messages{plugin(u"Could not find the Qt platform plugin \"nonexistent\" in \"\""_s, QtWarningMsg)}
            << noPlugin << ":0"_ba << ""_ba << none
            << u"nuvrel: Could not find the Qt platform plugin \"nonexistent\" in \"\""_s;
        // The line keeps what follows "cannot load: " in the library message and drops the quoted
        // path before it. DISPLAY is set, but a plugin that did not load never tried it, so no
        // second connection is expected.
        QTest::newRow("load error")
            << Messages{library(u"\"/usr/lib/x86_64-linux-gnu/qt6/plugins/platforms/libqxcb.so\" cannot load: Cannot "
                                u"load library /usr/lib/x86_64-linux-gnu/qt6/plugins/platforms/libqxcb.so: "
                                u"(/opt/broken/libxcb-xkb.so.1: file too short)"_s),
                        xcbGaveUp}
            << noPlugin << ":0"_ba << ""_ba << none
            << u"nuvrel: cannot load the Qt platform plugin \"xcb\": Cannot load library "
               u"/usr/lib/x86_64-linux-gnu/qt6/plugins/platforms/libqxcb.so: (/opt/broken/libxcb-xkb.so.1: file too "
               u"short)"_s;
        // Both variables are empty, so there is no name to connect to and the line is settled
        // without a diagnosis.
        QTest::newRow("no DISPLAY")
            << Messages{xcbLoaded, xcb(u"could not connect to display "_s), xcbGaveUp}
            << noPlugin << ""_ba << ""_ba << none
            << u"nuvrel: cannot open a display: neither DISPLAY (X11) nor WAYLAND_DISPLAY (Wayland) is set"_s;
        QTest::newRow("no X server")
            << Messages{xcbLoaded, xcb(u"could not connect to display :4999"_s), xcbGaveUp}
            << noPlugin << ":4999"_ba << ""_ba << int(X11Diagnosis::NoServer)
            << u"nuvrel: cannot open X display \":4999\": no X server there"_s;
        // The callback gives the same cookie reason in every row, but only a refusal may quote it;
        // the rows with other diagnoses also check that it is left out.
        QTest::newRow("refusing server")
            << Messages{xcbLoaded, xcb(u"could not connect to display :2"_s), xcbGaveUp}
            << noPlugin << ":2"_ba << ""_ba << int(X11Diagnosis::Refused)
            << u"nuvrel: cannot open X display \":2\": the X server refused the connection: Invalid "
               u"MIT-MAGIC-COOKIE-1 key"_s;
        // The line quotes the whole name, screen number included, since the screen is the part at
        // fault.
        QTest::newRow("bad screen")
            << Messages{xcbLoaded, xcb(u"could not connect to display :2.5"_s), xcbGaveUp}
            << noPlugin << ":2.5"_ba << ""_ba << int(X11Diagnosis::NoSuchScreen)
            << u"nuvrel: cannot open X display \":2.5\": no such screen"_s;
        QTest::newRow("not a display name")
            << Messages{xcbLoaded, xcb(u"could not connect to display nuvrel"_s), xcbGaveUp}
            << noPlugin << "nuvrel"_ba << ""_ba << int(X11Diagnosis::NotADisplayName)
            << u"nuvrel: cannot open X display \"nuvrel\": not a display name"_s;
        // The display is quoted in full, the host without its display number:
        // "nosuchhost.invalid:0" gives "nosuchhost.invalid".
        QTest::newRow("unresolvable host")
            << Messages{xcbLoaded, xcb(u"could not connect to display nosuchhost.invalid:0"_s), xcbGaveUp}
            << noPlugin << "nosuchhost.invalid:0"_ba << ""_ba << int(X11Diagnosis::UnknownHost)
            << u"nuvrel: cannot open X display \"nosuchhost.invalid:0\": no host \"nosuchhost.invalid\" is known"_s;
        // Same messages and display as the row before; the diagnosis alone separates a host known
        // not to exist from one whose lookup gave no result.
        QTest::newRow("name service silent")
            << Messages{xcbLoaded, xcb(u"could not connect to display nosuchhost.invalid:0"_s), xcbGaveUp}
            << noPlugin << "nosuchhost.invalid:0"_ba << ""_ba << int(X11Diagnosis::HostNotLookedUp)
            << u"nuvrel: cannot open X display \"nosuchhost.invalid:0\": the host \"nosuchhost.invalid\" could not be "
               u"looked up"_s;
        // This row and the next two have identical messages and display, so their three different
        // endings can come only from the diagnosis.
        QTest::newRow("a listener that closes every connection")
            << Messages{xcbLoaded, xcb(u"could not connect to display 127.0.0.1:101"_s), xcbGaveUp}
            << noPlugin << "127.0.0.1:101"_ba << ""_ba << int(X11Diagnosis::Closed)
            << u"nuvrel: cannot open X display \"127.0.0.1:101\": the X server closed the connection"_s;
        QTest::newRow("no answer to the second connection")
            << Messages{xcbLoaded, xcb(u"could not connect to display 127.0.0.1:101"_s), xcbGaveUp}
            << noPlugin << "127.0.0.1:101"_ba << ""_ba << int(X11Diagnosis::NoAnswer)
            << u"nuvrel: cannot open X display \"127.0.0.1:101\": it does not answer"_s;
        // The second connection succeeds, so the display itself is reachable and the line blames
        // the first connection, which broke on the way.
        QTest::newRow("cut in the setup reply")
            << Messages{xcbLoaded, xcb(u"could not connect to display 127.0.0.1:101"_s), xcbGaveUp}
            << noPlugin << "127.0.0.1:101"_ba << ""_ba << int(X11Diagnosis::Connects)
            << u"nuvrel: cannot open X display \"127.0.0.1:101\": the connection broke during the start"_s;
        // Cut after 20 kB: Qt's last warning is about an answer it no longer got, not the reason.
        QTest::newRow("cut after the setup")
            << Messages{xcbLoaded, xcb(u"atomName: bad atom 136"_s),
                        {QtWarningMsg, "default", u"Qt: failed to retrieve the virtual modifier map from XKB"_s},
                        {QtWarningMsg, "qt.qpa.xkeyboard", u"failed to compile a keymap"_s}, xcbGaveUp}
            << noPlugin << "127.0.0.1:101"_ba << ""_ba << none
            << u"nuvrel: cannot open X display \"127.0.0.1:101\": the connection broke during the start"_s;
        // Cut after 15 kB on a local link: Xlib ends the process, Qt has no fatal message to give.
        QTest::newRow("cut, Xlib exits")
            << Messages{xcbLoaded, {QtWarningMsg, "default", u"RANDR GetMonitors failed; this should not be possible"_s},
                        {QtWarningMsg, "default", u"The X11 connection broke: I/O error (code 1)"_s}}
            << QString() << "127.0.0.1:101"_ba << ""_ba << none
            << u"nuvrel: cannot open X display \"127.0.0.1:101\": the connection broke during the start"_s;
        // Two plugins failed in turn, and the line joins both reasons with a semicolon. The
        // Wayland reason is the message that has no category. As WAYLAND_DISPLAY is set, the X
        // part says only that DISPLAY is not, unlike the "no DISPLAY" row, and an empty DISPLAY
        // calls for no second connection.
        QTest::newRow("Wayland")
            << Messages{{QtCriticalMsg, {}, u"Failed to create wl_display (No such file or directory)"_s},
                        plugin(u"Could not load the Qt platform plugin \"wayland\" in \"\" even though it was found."_s),
                        xcbLoaded, xcb(u"could not connect to display "_s), xcbGaveUp}
            << noPlugin << ""_ba << "nuvrel-nothing-here"_ba << none
            << u"nuvrel: cannot open Wayland display \"nuvrel-nothing-here\": Failed to create wl_display (No such file "
               u"or directory); cannot open an X display: DISPLAY is not set"_s;
        // With QT_LOGGING_RULES="qt.qpa.plugin=false" Qt names no plugin: its fatal text is all there is.
        QTest::newRow("first-line fallback") << Messages{} << noPlugin << ":0"_ba << ""_ba << none
            << u"nuvrel: This application failed to start because no Qt platform plugin could be initialized. "
               u"Reinstalling the application may fix this problem."_s;
        // QT_QPA_PLATFORM=minimalegl without a GPU: the plugin loads, then gives up in a fatal of its own.
        QTest::newRow("plugin's own fatal")
            << Messages{{QtWarningMsg, "default", u"Could not initialize egl display\n"_s}}
            << u"EGL error"_s << ""_ba << ""_ba << none << u"nuvrel: EGL error"_s;
    }

    void failureLine()
    {
        QFETCH(const Messages, messages);
        QFETCH(const QString, fatal);
        QFETCH(const QByteArray, display);
        QFETCH(const QByteArray, waylandDisplay);
        QFETCH(const int, diagnosis);
        QFETCH(const QString, line);

        // Counts the callback's calls, as a connection made without need would not show in the
        // line.
        int diagnosed = 0;
        // Where the row has -1, qMax() makes it 0 before the cast, so an unexpected call still
        // returns a finding and the test fails on the line or the count.
        const auto diagnose = [&] {
            ++diagnosed;
            // The reason Xvfb gives a client with the wrong cookie, as libxcb writes it.
            return X11Finding{X11Diagnosis(qMax(diagnosis, 0)), u"Invalid MIT-MAGIC-COOKIE-1 key"_s};
        };
        // The leading :: is needed: inside the class the plain name finds this test method, which
        // hides the function under test.
        QCOMPARE(::failureLine(messages, fatal, {display, waylandDisplay}, diagnose), line);
        // With -1 the count must stay 0; with a diagnosis it must be exactly 1, so a second call
        // for the same line fails too.
        QCOMPARE(diagnosed, diagnosis < 0 ? 0 : 1);
    }

    // The rows differ only in their messages; the variables are the same for all, so the choice of
    // display must follow from which platform plugin was loaded.
    void awaitedDisplay_data()
    {
        QTest::addColumn<Messages>("messages");
        QTest::addColumn<QString>("display");

        QTest::newRow("xcb") << Messages{xcbLoaded} << u"X display \":0\""_s;
        // Both plugins loaded, and the later one counts: Qt has moved on from Wayland to X.
        QTest::newRow("wayland, then xcb")
            << Messages{library(u"\"/usr/lib/x86_64-linux-gnu/qt6/plugins/platforms/libqwayland-generic.so\" loaded "
                                u"library"_s),
                        xcbLoaded}
            << u"X display \":0\""_s;
        // The test passes an empty WAYLAND_DISPLAY, so the expected "wayland-0" is the name used
        // when the variable gives none.
        QTest::newRow("wayland")
            << Messages{library(u"\"/usr/lib/x86_64-linux-gnu/qt6/plugins/platforms/libqwayland-generic.so\" loaded "
                                u"library"_s)}
            << u"Wayland display \"wayland-0\""_s;
        // DISPLAY is ":0" here too, but with no plugin loaded it is still open which display will
        // be tried, so the wording stays general.
        QTest::newRow("no platform plugin yet") << Messages{} << u"the display"_s;
    }

    void awaitedDisplay()
    {
        QFETCH(const Messages, messages);
        QFETCH(const QString, display);
        // DISPLAY comes first and WAYLAND_DISPLAY second, the order failureLine() is given them in
        // as well.
        QCOMPARE(::awaitedDisplay(messages, {":0", ""}), display);
    }
};

// Creates no application object, so the test itself needs no platform plugin or display to start.
QTEST_APPLESS_MAIN(StartFailureTest)
#include "tst_startfailure.moc"
