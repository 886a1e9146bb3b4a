/*
 * Builds key, mouse-button and gamepad-button presses for the tests to pass to the editor's
 * handler or push onto SDL's queue; each event starts zeroed, so fields left unset here, such as
 * the repeat flag and timestamp, read as zero.
 */
#pragma once
// Synthetic SDL events as the editor receives them.
#include <SDL3/SDL.h>

inline SDL_Event KeyEvent(SDL_WindowID window, SDL_Scancode key, SDL_Keymod mod = 0)
{
    SDL_Event e = {};
    e.type = SDL_EVENT_KEY_DOWN;
    e.key.windowID = window;
    e.key.scancode = key;
    e.key.mod = mod;
    e.key.down = true;
    return e;
}

inline SDL_Event MouseDown(SDL_WindowID window, float x, float y, Uint8 button = SDL_BUTTON_LEFT)
{
    SDL_Event e = {};
    e.type = SDL_EVENT_MOUSE_BUTTON_DOWN;
    e.button.windowID = window;
    e.button.button = button;
    e.button.down = true;
    e.button.x = x;
    e.button.y = y;
    return e;
}

inline SDL_Event PadButton(Uint8 button)
{
    SDL_Event e = {};
    e.type = SDL_EVENT_GAMEPAD_BUTTON_DOWN;
    e.gbutton.button = button;
    e.gbutton.down = true;
    return e;
}
