#pragma once
// The localhost JSON control server.

int PortControlStart(void);
int PortControlListening(void);
void PortControlPoll(void);
