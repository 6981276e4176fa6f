// SPDX-License-Identifier: MIT
#pragma once

#include <string>
#include <string_view>

// Follows a client's requests as libwayland logs them with WAYLAND_DEBUG (one per line, as
// "[time]  -> interface@id.request(arguments)") to the first commit of its xdg_surface's
// wl_surface with a buffer attached: the first frame the compositor can show. Other surfaces,
// such as a cursor's, do not count.
class FirstBuffer
{
public:
    // Takes one line; true once that frame has been committed.
    bool feed(std::string_view line);

private:
    std::string m_surface; // "wl_surface@N." once the window has one
    bool m_attached = false;
};
