// SPDX-License-Identifier: MIT
#include "firstbuffer.h"

// Reads the log in order: it learns which surface the window uses, then remembers whether that
// surface's latest attach carried a buffer, and returns true for a commit made while one is
// attached.
bool FirstBuffer::feed(std::string_view line)
{
    const size_t arrow = line.find("-> ");
    if (arrow == std::string_view::npos)
        return false; // an event
    const std::string_view request = line.substr(arrow + 3);
    if (m_surface.empty()) {
        // xdg_wm_base@3.get_xdg_surface(new id xdg_surface@13, wl_surface@7)
        if (request.find(".get_xdg_surface(") == std::string_view::npos)
            return false;
        const size_t surface = request.rfind("wl_surface@");
        const size_t end = request.find(')', surface);
        // The closing dot ends the number, so "wl_surface@7." does not match requests of
        // wl_surface@71.
        if (surface != std::string_view::npos && end != std::string_view::npos)
            m_surface = std::string(request.substr(surface, end - surface)) + '.';
        return false;
    }
    if (!request.starts_with(m_surface))
        return false;
    const std::string_view call = request.substr(m_surface.size());
    if (call.starts_with("attach("))
        m_attached = !call.starts_with("attach(nil");
    return call.starts_with("commit(") && m_attached;
}
