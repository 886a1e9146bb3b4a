/*
 * Reads a window's pixels back over a separate connection to the X server, so a test compares what
 * the server holds. If the display cannot be opened, SDL has no X11 window number or no image
 * comes back, the result keeps size 0 by 0 and At must not be called on it.
 */
#include "tests/video/x_screenshot.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

Screenshot GrabWindow(SDL_Window *sdl_window)
{
    SDL_PropertiesID props = SDL_GetWindowProperties(sdl_window);
    uint64_t window = (uint64_t)SDL_GetNumberProperty(props, SDL_PROP_WINDOW_X11_WINDOW_NUMBER, 0);
    Screenshot shot;
    Display *display = XOpenDisplay(nullptr);
    if (!display) return shot;
    XWindowAttributes attributes;
    if (window && XGetWindowAttributes(display, (Window)window, &attributes)) {
        XImage *image =
            XGetImage(display, (Window)window, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
        if (image) {
            shot.w = attributes.width;
            shot.h = attributes.height;
            shot.rgb.resize((size_t)shot.w * shot.h);
            for (int y = 0; y < shot.h; y++)
                for (int x = 0; x < shot.w; x++)
                    shot.rgb[(size_t)y * shot.w + x] = (uint32_t)XGetPixel(image, x, y) & 0xFFFFFF;
            XDestroyImage(image);
        }
    }
    XCloseDisplay(display);
    return shot;
}
