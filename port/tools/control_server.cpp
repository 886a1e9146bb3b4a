#include "port/tools/control_server.h"

int PortControlStart(void)
{
    return 0;
}

int PortControlListening(void)
{
    return 0;
}

void PortControlPoll(void) {}
