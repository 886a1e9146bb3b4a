#include "port/port_main.h"

// On Windows SDL's entry point hands main its arguments in UTF-8, not the ANSI code page, so
// a set dropped on the program from a folder of any name is found; elsewhere it is inert.
#include <SDL3/SDL_main.h>

int main(int argc, char **argv)
{
    return PortMain(argc, argv);
}
