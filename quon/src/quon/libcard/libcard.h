#pragma once
// Memory-card requests. Cards are folders ("bu00", "bu10") among the host files; a request
// completes at once and reports through kernel events. A channel is port x 16 + slot; only
// channels without bits other than 0x13 exist, and only slot 0 of a port answers (spec 4;
// the others report 0x100, no card).
#include <cstdint>

// Raises the card's I/O event, then its card event: 1, or 0 for a channel that does not exist.
int Quon_CardRequest(uint32_t channel);
// Raises the card event only: 1, or 0.
int Quon_CardProbe(uint32_t channel);
// Seals the 128-byte frame with its check byte (byte 127, the XOR of the others) and reports
// pairs of card events, again while the check byte is not 0, nine pairs at most: 1 when the
// check byte is 0, else 0 (and 0 for a channel that does not exist).
int Quon_CardWriteFrame(uint32_t channel, int block, uint8_t *frame);
// The channel of the last request.
uint32_t Quon_CardStatus(void);
void Quon_CardMakeFolders(void);

// Entries without effect: four that answer 1, three that do nothing, and one that
// answers its argument.
int Quon_CardOkA(void);
int Quon_CardOkB(void);
int Quon_CardOkC(void);
int Quon_CardOkD(void);
void Quon_CardIdleA(void);
void Quon_CardIdleB(void);
void Quon_CardIdleC(void);
int Quon_CardEcho(int value);
