// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <functional>

// One message as Qt's message handler got it while the application object was made.
struct StartMessage {
    QtMsgType type;
    QByteArray category; // null where Qt gave none
    QString text;
};

// What a second, diagnostic connection to the X display found.
enum class X11Diagnosis {
    Connects,
    NotADisplayName,
    NoSuchScreen,
    UnknownHost,
    HostNotLookedUp, // no answer from the name service
    Refused, // the server said why, in the reason that goes with the diagnosis
    NoServer,
    Closed, // something takes connections there and closes them
    NoAnswer,
};

struct X11Finding {
    X11Diagnosis diagnosis;
    QString reason;
};

// The display names the start read, as the platform plugins see them.
struct DisplayNames {
    QByteArray x11;     // DISPLAY
    QByteArray wayland; // WAYLAND_DISPLAY
};

// Qt's category for why a plugin library would not load; the guard enables its debug messages.
inline constexpr char libraryCategory[] = "qt.core.library";

// The one line for a start that failed, from what Qt said meanwhile. `fatal` is Qt's last word,
// `diagnoseX11` connects to the X display once more and is called only when Qt could not.
QString failureLine(const QList<StartMessage> &messages, const QString &fatal, const DisplayNames &displays,
                    const std::function<X11Finding()> &diagnoseX11);

// The display a platform plugin connects to: X display ":0", Wayland display "wayland-0".
QString displayName(const QString &platform, const DisplayNames &displays);

// The line for a start whose connection to the display of `platform` broke.
QString brokenLine(const QString &platform, const DisplayNames &displays);

// The display Qt is waiting for, named for a message: that of the platform plugin it loaded last.
QString awaitedDisplay(const QList<StartMessage> &messages, const DisplayNames &displays);
