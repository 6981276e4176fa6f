// SPDX-License-Identifier: MIT
#include "windowframe.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/xcb.h>

#include <array>
#include <cstring>
#include <memory>

namespace {

// _MOTIF_WM_HINTS: flags, functions, decorations, input mode, status.
constexpr quint32 functionsFlag = 1 << 0;
constexpr quint32 functionResize = 1 << 1;
constexpr quint32 decorationResizeHandles = 1 << 2;

// WM_NORMAL_HINTS: 18 words, the flags first; PResizeInc and the increments at words 9 and 10.
constexpr quint32 resizeIncrementsFlag = 1 << 6;

xcb_atom_t atom(xcb_connection_t *connection, const char *name)
{
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, false, std::strlen(name), name), nullptr),
        std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

} // namespace

void WindowFrame::offerNoResize(QWidget *window)
{
    // Qt's xcb plugin offers resizing in the Motif hints whatever the size limits, and openbox or
    // xfwm4 then draw resize handles; they read no other hint. Other platforms: nothing to do.
    const auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection) // not on X11 (the offscreen plugin answers the interface too, without a connection)
        return;
    const auto id = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t hints = atom(connection, "_MOTIF_WM_HINTS");
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection, xcb_get_property(connection, false, id, hints, hints, 0, 5), nullptr),
        std::free);
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 5 * 4)
        return;
    std::array<quint32, 5> value;
    std::memcpy(value.data(), xcb_get_property_value(reply.get()), sizeof value);
    if (value[0] & functionsFlag)
        value[1] &= ~functionResize;
    value[2] &= ~decorationResizeHandles;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, hints, hints, 32, 5, value.data());

    // Scaled by a fractional factor, Qt gives every window a resize increment of two device
    // pixels (one logical pixel, rounded up); openbox and mutter then make a fixed window a
    // pixel smaller or larger than its minimum and maximum size.
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> normal(
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, false, id, XCB_ATOM_WM_NORMAL_HINTS,
                                                XCB_ATOM_WM_SIZE_HINTS, 0, 18),
                               nullptr),
        std::free);
    if (!normal || normal->format != 32 || xcb_get_property_value_length(normal.get()) != 18 * 4)
        return;
    std::array<quint32, 18> size;
    std::memcpy(size.data(), xcb_get_property_value(normal.get()), sizeof size);
    if (!(size[0] & resizeIncrementsFlag))
        return;
    size[0] &= ~resizeIncrementsFlag;
    size[9] = size[10] = 0;
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32,
                        18, size.data());
    xcb_flush(connection);
}
