#include "port/input.h"

void PortInputInit(void) {}
