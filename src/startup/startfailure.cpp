// SPDX-License-Identifier: MIT
#include "startfailure.h"

#include <QRegularExpression>
#include <QStringList>

using namespace Qt::StringLiterals;

namespace {

// Where Qt names each platform plugin it tried and gave up on.
constexpr char platformCategory[] = "qt.qpa.plugin";

QString quoted(const QByteArray &name)
{
    return u'"' + QString::fromLocal8Bit(name) + u'"';
}

// Cuts at the last colon, as a host can hold colons itself: "box:0.0" gives "box", "::1:0" gives
// "::1".
QString hostOf(const QByteArray &display)
{
    return QString::fromLocal8Bit(display.left(display.lastIndexOf(':')));
}

QString whyNoX11Display(const QByteArray &display, const X11Finding &finding)
{
    switch (finding.diagnosis) {
    case X11Diagnosis::Connects:
        // The server is there and takes connections: Qt's own one broke on the way.
        return u"the connection broke during the start"_s;
    case X11Diagnosis::NotADisplayName:
        return u"not a display name"_s;
    case X11Diagnosis::NoSuchScreen:
        return u"no such screen"_s;
    case X11Diagnosis::UnknownHost:
        return u"no host \"%1\" is known"_s.arg(hostOf(display));
    case X11Diagnosis::HostNotLookedUp:
        return u"the host \"%1\" could not be looked up"_s.arg(hostOf(display));
    case X11Diagnosis::Refused:
        return u"the X server refused the connection: "_s + finding.reason;
    case X11Diagnosis::NoServer:
        return u"no X server there"_s;
    case X11Diagnosis::Closed:
        return u"the X server closed the connection"_s;
    case X11Diagnosis::NoAnswer:
        return u"it does not answer"_s;
    }
    // The switch has no default, so a new X11Diagnosis value needs a case of its own that returns;
    // getting here is undefined behaviour.
    Q_UNREACHABLE();
}

// Why one platform plugin Qt tried could not start. `loadError` is Qt's reason for not loading its
// library, `said` what the plugin said last as it gave up, and `gaveUp` Qt's own line about it.
QString whyNotStarted(const QString &platform, const QString &loadError, const QString &said, bool xcbConnected,
                      const QString &gaveUp, const DisplayNames &displays,
                      const std::function<X11Finding()> &diagnoseX11)
{
    // A library that did not load never ran, so this reason comes before anything said and before
    // the X display is diagnosed.
    if (!loadError.isEmpty())
        return u"cannot load the Qt platform plugin \"%1\": %2"_s.arg(platform, loadError);
    if (platform == u"xcb") {
        // Checked before diagnoseX11() is called: without a name there is no display to ask about.
        if (displays.x11.isEmpty()) {
            return displays.wayland.isEmpty()
                ? u"cannot open a display: neither DISPLAY (X11) nor WAYLAND_DISPLAY (Wayland) is set"_s
                : u"cannot open an X display: DISPLAY is not set"_s;
        }
        // Once connected, the plugin gives up only when its connection breaks; what it says
        // after that is about the answers it no longer got.
        const QString why = xcbConnected ? u"the connection broke during the start"_s
                                         : whyNoX11Display(displays.x11, diagnoseX11());
        return u"cannot open %1: %2"_s.arg(displayName(platform, displays), why);
    }
    // The prefix also takes in variants such as "wayland-egl".
    if (platform.startsWith(u"wayland"))
        return u"cannot open %1: %2"_s.arg(displayName(platform, displays), said.isEmpty() ? gaveUp : said);
    return said.isEmpty() ? gaveUp : u"the Qt platform plugin \"%1\" failed: %2"_s.arg(platform, said);
}

} // namespace

// Any platform but "xcb" is named as Wayland, so callers sort out others first. With
// WAYLAND_DISPLAY empty the name is "wayland-0", the default of the Wayland client library.
QString displayName(const QString &platform, const DisplayNames &displays)
{
    if (platform == u"xcb")
        return u"X display "_s + quoted(displays.x11);
    return u"Wayland display "_s + quoted(displays.wayland.isEmpty() ? "wayland-0" : displays.wayland);
}

// Carries no line end; Start::Parts adds one before handing the line to HeldOutput, which writes
// it as it is.
QString brokenLine(const QString &platform, const DisplayNames &displays)
{
    return u"nuvrel: cannot open %1: the connection broke during the start"_s.arg(displayName(platform, displays));
}

// Reads the messages in the order they came. Load errors and warnings gather until a
// platformCategory line names the plugin given up on, which turns them into one reason. With
// DISPLAY ":9", a "could not connect to display" warning, then the line naming "xcb" and a
// NoServer finding give: nuvrel: cannot open X display ":9": no X server there.
QString failureLine(const QList<StartMessage> &messages, const QString &fatal, const DisplayNames &displays,
                    const std::function<X11Finding()> &diagnoseX11)
{
    static const QRegularExpression pluginName(uR"re(platform plugin "([^"]*)")re"_s);
    static const QRegularExpression cannotLoad(u" cannot load: (.*)"_s);
    static const QRegularExpression couldNotConnect(u"^could not connect to display"_s);
    static const QRegularExpression connectionBroke(u"^The X11 connection broke"_s);
    QStringList reasons;
    QString loadError, said;
    // True until the plugin says otherwise: only its "could not connect" warning tells a display
    // never reached from a connection that broke later.
    bool xcbConnected = true;
    bool broke = false;
    for (const StartMessage &message : messages) {
        if (message.category == platformCategory) {
            const QRegularExpressionMatch name = pluginName.match(message.text);
            // A line that names no plugin ends no attempt, so what has gathered stays for the next
            // one.
            if (!name.hasMatch())
                continue;
            reasons.append(whyNotStarted(name.captured(1), loadError, said, xcbConnected, message.text, displays,
                                         diagnoseX11));
            // Each attempt starts afresh, or the words of a failed Wayland plugin would be blamed
            // on the xcb one tried after it.
            loadError.clear();
            said.clear();
            xcbConnected = true;
        } else if (message.category == libraryCategory) {
            if (const QRegularExpressionMatch error = cannotLoad.match(message.text); error.hasMatch())
                loadError = error.captured(1);
        } else if (message.type == QtWarningMsg || message.type == QtCriticalMsg) {
            // The last warning wins, while xcbConnected, once false, stays so through later
            // warnings until the attempt ends.
            said = message.text.trimmed();
            if (couldNotConnect.match(said).hasMatch())
                xcbConnected = false;
            broke = broke || connectionBroke.match(said).hasMatch();
        }
    }
    // Xlib ends the process itself when the connection breaks once Qt has it: no plugin gave up.
    if (reasons.isEmpty() && broke)
        return brokenLine(u"xcb"_s, displays);
    // Qt's fatal text can run over several lines; the first alone keeps the failure to one line.
    if (reasons.isEmpty())
        reasons.append(fatal.section(u'\n', 0, 0));
    return u"nuvrel: "_s + reasons.join(u"; "_s);
}

// Goes from the newest message back, so when Qt has moved on from one display plugin to another,
// the one loaded last is named.
QString awaitedDisplay(const QList<StartMessage> &messages, const DisplayNames &displays)
{
    static const QRegularExpression platformLibrary(uR"re(/platforms/libq([^/"]+)\.so.* loaded library)re"_s);
    for (auto message = messages.crbegin(); message != messages.crend(); ++message) {
        if (message->category != libraryCategory)
            continue;
        // A file ".../platforms/libqwayland-egl.so" gives "wayland-egl". Without a match the
        // capture is empty, fits neither test, and the search goes on to older messages.
        const QString plugin = platformLibrary.match(message->text).captured(1);
        if (plugin == u"xcb" || plugin.startsWith(u"wayland"))
            return displayName(plugin, displays);
    }
    // No library message names an xcb or Wayland plugin, so the wording stays general.
    return u"the display"_s;
}
