#include "port/tools/runahead.h"

void PortRunaheadInit(void) {}
