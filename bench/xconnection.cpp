// SPDX-License-Identifier: MIT
#include "xconnection.h"

#include "failure.h"

#include <xcb/xtest.h>

#include <cstring>

#include <poll.h>

// Wraps an xcb connection for the benchmark: it finds windows' events, reads their size and
// pixels, and sends them input. The constructor throws Failure unless the server is reachable and
// has DAMAGE, then selects the root window's events, which next() and drain() deliver. A Damage
// object adds reports for one window and must not outlive its connection, which it holds by
// reference. Requests are only queued by xcb: focus(), key() and subtract() do not flush, so a
// caller who needs them sent at once calls flush().
XConnection::XConnection(const std::string &display)
    : m_connection(xcb_connect(display.c_str(), nullptr))
{
    // xcb_connect() returns an object even when it fails, so the error has to be asked for; a null
    // check would miss it.
    if (xcb_connection_has_error(get()))
        throw Failure("cannot connect to " + display);
    m_root = xcb_setup_roots_iterator(xcb_get_setup(get())).data->root;
    const xcb_query_extension_reply_t *damage = xcb_get_extension_data(get(), &xcb_damage_id);
    if (!damage || !damage->present)
        throw Failure("the X server has no DAMAGE extension");
    // Extension events are numbered from a base the server assigns, which isDamageNotify() adds to
    // its offset.
    m_damageEvent = damage->first_event;
    // DAMAGE expects a client to negotiate the version before it makes other requests; the reply
    // itself is not needed, only freed.
    XReply<xcb_damage_query_version_reply_t>(
        xcb_damage_query_version_reply(get(), xcb_damage_query_version(get(), 1, 1), nullptr));
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(get(), m_root, XCB_CW_EVENT_MASK, &mask);
    flush();
}

void XConnection::flush()
{
    xcb_flush(get());
}

XEvent XConnection::next(int timeoutMs)
{
    // xcb may have read events off the socket already, while waiting for a reply. Polling the
    // descriptor first could then sleep with an event in the queue.
    if (XEvent event{xcb_poll_for_event(get())})
        return event;
    pollfd fd{xcb_get_file_descriptor(get()), POLLIN, 0};
    if (poll(&fd, 1, timeoutMs) <= 0)
        return nullptr;
    // This can still be null before the time is up, when what arrived was not an event.
    return XEvent(xcb_poll_for_event(get()));
}

void XConnection::drain(int quietMs)
{
    while (next(quietMs)) {
    }
}

xcb_atom_t XConnection::atom(const char *name)
{
    const XReply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(get(), xcb_intern_atom(get(), 0, std::strlen(name), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

std::pair<int, int> XConnection::size(xcb_window_t window)
{
    const XReply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(get(), xcb_get_geometry(get(), window), nullptr));
    return geometry ? std::pair<int, int>{geometry->width, geometry->height} : std::pair<int, int>{0, 0};
}

long XConnection::ink(xcb_window_t window, int x, int y, int width, int height, bool light)
{
    const XReply<xcb_get_image_reply_t> image(xcb_get_image_reply(
        get(), xcb_get_image(get(), XCB_IMAGE_FORMAT_Z_PIXMAP, window, x, y, width, height, ~0u), nullptr));
    // A failed read, as of a window that is gone, counts as no ink.
    if (!image)
        return 0;
    const uint8_t *data = xcb_get_image_data(image.get());
    const int length = xcb_get_image_data_length(image.get());
    long ink = 0;
    // Reads 4 bytes per pixel as blue, green, red and one unused. Black has luma 0 and counts as
    // dark, white has 255 and counts as light, and a mid grey of 128 counts as neither.
    for (int i = 0; i + 3 < length; i += 4) {
        const int luma = (data[i] * 114 + data[i + 1] * 587 + data[i + 2] * 299) / 1000;
        ink += light ? luma > 160 : luma < 96;
    }
    return ink;
}

void XConnection::close(xcb_window_t window)
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = atom("WM_PROTOCOLS");
    event.data.data32[0] = atom("WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    // With an empty event mask the server delivers the message to the client that created the
    // window.
    xcb_send_event(get(), 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char *>(&event));
    flush();
}

void XConnection::focus(xcb_window_t window)
{
    xcb_set_input_focus(get(), XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
}

xcb_keycode_t XConnection::keycode(xcb_keysym_t keysym)
{
    const xcb_setup_t *setup = xcb_get_setup(get());
    const int count = setup->max_keycode - setup->min_keycode + 1;
    const XReply<xcb_get_keyboard_mapping_reply_t> map(xcb_get_keyboard_mapping_reply(
        get(), xcb_get_keyboard_mapping(get(), setup->min_keycode, count), nullptr));
    if (!map || map->keysyms_per_keycode == 0)
        return 0;
    const xcb_keysym_t *syms = xcb_get_keyboard_mapping_keysyms(map.get());
    const int length = xcb_get_keyboard_mapping_keysyms_length(map.get());
    // The table is a flat list with a fixed number of keysyms per keycode: with 7 each and a
    // minimum of 8, index 15 belongs to keycode 8 + 15 / 7 = 10.
    for (int i = 0; i < length; ++i)
        if (syms[i] == keysym)
            return setup->min_keycode + i / map->keysyms_per_keycode;
    return 0;
}

void XConnection::key(xcb_keycode_t code, bool press)
{
    xcb_test_fake_input(get(), press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, m_root, 0, 0, 0);
}

Damage::Damage(XConnection &x, xcb_window_t window, xcb_damage_report_level_t level)
    : m_x(x)
    , m_damage(xcb_generate_id(x.get()))
{
    xcb_damage_create(x.get(), m_damage, window, level);
    x.flush();
}

Damage::~Damage()
{
    xcb_damage_destroy(m_x.get(), m_damage);
}

void Damage::subtract() const
{
    // Without a repair or parts region the whole damage is cleared.
    xcb_damage_subtract(m_x.get(), m_damage, XCB_NONE, XCB_NONE);
}
