#include "port/tools/test_hooks.h"

void PortTestEnvInit(void) {}

void PortTestEnvFrame(void) {}
