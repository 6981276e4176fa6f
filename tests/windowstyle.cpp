// SPDX-License-Identifier: MIT
// Prints the style, the extended style and the outer size of the top-level window whose title
// is given, as Windows itself keeps them: what the X side of a Wine window cannot show.
#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t **argv)
{
    if (argc != 2)
        return 2;
    const HWND window = FindWindowW(nullptr, argv[1]);
    if (!window)
        return 1;
    RECT rect;
    if (!GetWindowRect(window, &rect))
        return 1;
    std::printf("%08lx %08lx %ld %ld\n", static_cast<unsigned long>(GetWindowLongW(window, GWL_STYLE)),
                static_cast<unsigned long>(GetWindowLongW(window, GWL_EXSTYLE)), rect.right - rect.left,
                rect.bottom - rect.top);
    return 0;
}
