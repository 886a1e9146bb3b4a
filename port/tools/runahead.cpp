#include "port/tools/runahead.h"

void PortRunaheadInit(void) {}

int PortRunaheadActive(void)
{
    return 0;
}

void PortRunaheadFrame(void) {}
