/*
 * Copies the screen area under a window's client rectangle into a 32-bit bitmap and returns it as
 * 0xRRGGBB pixels. Whatever covers the window is copied too, so it has to be in front. On failure
 * the result keeps size 0 by 0.
 */
#include "tests/video/x_screenshot.h"

#include <windows.h>

Screenshot GrabWindow(SDL_Window *sdl_window)
{
    Screenshot shot;
    SDL_PropertiesID props = SDL_GetWindowProperties(sdl_window);
    HWND window = (HWND)SDL_GetPointerProperty(props, SDL_PROP_WINDOW_WIN32_HWND_POINTER, nullptr);
    RECT area;
    // A client rectangle starts at 0, 0, so right and bottom are its width and height.
    if (!window || !GetClientRect(window, &area) || area.right <= 0 || area.bottom <= 0) return shot;
    int w = area.right, h = area.bottom;
    // From the screen: the window's own DC holds GDI's drawing, not what Vulkan presented.
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    HDC source = GetDC(nullptr);
    HDC copy = CreateCompatibleDC(source);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h; // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void *bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(copy, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap) {
        HGDIOBJ old = SelectObject(copy, bitmap);
        if (BitBlt(copy, 0, 0, w, h, source, origin.x, origin.y, SRCCOPY)) {
            shot.w = w;
            shot.h = h;
            const uint32_t *pixels = static_cast<const uint32_t *>(bits);
            // Rows of 32-bit pixels need no padding, so the bitmap is one run of w * h values.
            shot.rgb.assign(pixels, pixels + (size_t)w * h);
            for (uint32_t &p : shot.rgb) p &= 0xFFFFFF;
        }
        // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back
        // first.
        SelectObject(copy, old);
        DeleteObject(bitmap);
    }
    DeleteDC(copy);
    ReleaseDC(nullptr, source);
    return shot;
}
