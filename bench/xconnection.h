// SPDX-License-Identifier: MIT
#pragma once

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

struct FreeDeleter {
    void operator()(void *pointer) const { std::free(pointer); }
};
// A reply or event from xcb, which the caller frees.
template<typename T>
using XReply = std::unique_ptr<T, FreeDeleter>;
using XEvent = XReply<xcb_generic_event_t>;

// A connection to an X server with DAMAGE and XTEST, watching the root window for maps.
class XConnection
{
public:
    explicit XConnection(const std::string &display);

    xcb_connection_t *get() const { return m_connection.get(); }
    xcb_window_t root() const { return m_root; }
    void flush();

    // The next event, or none after timeoutMs.
    XEvent next(int timeoutMs);
    // Drops events until none comes for quietMs.
    void drain(int quietMs);
    static uint8_t type(const xcb_generic_event_t &event) { return event.response_type & 0x7f; }
    bool isDamageNotify(const xcb_generic_event_t &event) const
    {
        return type(event) == m_damageEvent + XCB_DAMAGE_NOTIFY;
    }

    xcb_atom_t atom(const char *name);
    std::pair<int, int> size(xcb_window_t window);
    // Dark pixels (or with `light`, light ones) in a rectangle of the window: how much text is drawn there.
    long ink(xcb_window_t window, int x, int y, int width, int height, bool light = false);
    // Asks the window to close, as a window manager does.
    void close(xcb_window_t window);
    void focus(xcb_window_t window);
    // The first keycode that has keysym, or 0.
    xcb_keycode_t keycode(xcb_keysym_t keysym);
    void key(xcb_keycode_t code, bool press);

private:
    struct Disconnect {
        void operator()(xcb_connection_t *connection) const { xcb_disconnect(connection); }
    };
    std::unique_ptr<xcb_connection_t, Disconnect> m_connection;
    xcb_window_t m_root = XCB_NONE;
    uint8_t m_damageEvent = 0;
};

// DAMAGE on a window, for as long as it lives.
class Damage
{
public:
    Damage(XConnection &x, xcb_window_t window, xcb_damage_report_level_t level);
    Damage(const Damage &) = delete;
    Damage &operator=(const Damage &) = delete;
    ~Damage();

    // Empties the damage region, so that the next change reports again.
    void subtract() const;

private:
    XConnection &m_x;
    xcb_damage_damage_t m_damage;
};
