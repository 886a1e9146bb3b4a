#pragma once
// Test and debug hooks driven by environment variables.

void PortTestEnvInit(void);
void PortTestEnvFrame(void);
