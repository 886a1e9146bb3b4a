#include "port/controls.h"

void PortControlsEditor(SDL_Window *) {}
