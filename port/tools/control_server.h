#pragma once
// The localhost JSON control server: a client runs the game one frame per step request.
#include <cstdint>

constexpr int CONTROL_WAIT_MS = 100;
constexpr int CONTROL_LINE_MAX = 511;
// Reply bytes held for a client that reads slowly; one that lets more pile up is dropped.
constexpr int CONTROL_UNSENT_MAX = 65536;

// 0 (listening, or no server asked for) or -1 after its message.
int PortControlStart(void);
int PortControlListening(void);
// Once a frame before the vertical blank; returns when a step has been accepted.
void PortControlPoll(void);
void PortControlSendState(void);
// 1 once the socket is readable, 0 when waiting fails; ends the program on a quit.
int PortControlWait(intptr_t socket);
