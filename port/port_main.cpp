#include "port/port_main.h"

int PortMain(int, char **)
{
    return 0;
}
