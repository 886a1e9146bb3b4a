/*
 * Answers card requests on the spot by raising kernel events. The request functions share
 * g_channel and set it before the first event, so code that runs on an event already sees the new
 * channel in Quon_CardStatus. A refused channel raises nothing and leaves g_channel as it was.
 */
#include "quon/libcard/libcard.h"

#include "platform/plat_file.h"
#include "quon/kernel/kernel.h"

static uint32_t g_channel;

// Bits 0, 1 and 4 may be set: 0x02 and 0x13 pass, 0x04 and 0x20 do not.
static bool channel_exists(uint32_t channel)
{
    return (channel & ~0x13u) == 0;
}

static uint32_t spec_of(uint32_t channel)
{
    return (channel & 3u) == 0 ? 4u : 0x100u;
}

int Quon_CardRequest(uint32_t channel)
{
    if (!channel_exists(channel)) return 0;
    g_channel = channel;
    Quon_KernelRaise(EVENT_CARD_IO, spec_of(channel));
    Quon_KernelRaise(EVENT_CARD, spec_of(channel));
    return 1;
}

int Quon_CardProbe(uint32_t channel)
{
    if (!channel_exists(channel)) return 0;
    g_channel = channel;
    Quon_KernelRaise(EVENT_CARD, spec_of(channel));
    return 1;
}

int Quon_CardWriteFrame(uint32_t channel, int, uint8_t *frame)
{
    uint8_t check = 0;
    // The frame is sealed before the channel is checked, so a refused channel still changes byte
    // 127.
    for (int k = 0; k < 127; k++) check ^= frame[k];
    frame[127] = check;
    if (!channel_exists(channel)) return 0;
    g_channel = channel;
    for (int pair = 0; pair < 9; pair++) {
        Quon_KernelRaise(EVENT_CARD, spec_of(channel));
        Quon_KernelRaise(EVENT_CARD, spec_of(channel));
        if (frame[127] == 0) return 1;
    }
    return 0;
}

uint32_t Quon_CardStatus(void)
{
    return g_channel;
}

void Quon_CardMakeFolders(void)
{
    Quon_HostMakeFolder("bu00");
    Quon_HostMakeFolder("bu10");
}

int Quon_CardOkA(void)
{
    return 1;
}

int Quon_CardOkB(void)
{
    return 1;
}

int Quon_CardOkC(void)
{
    return 1;
}

int Quon_CardOkD(void)
{
    return 1;
}

void Quon_CardIdleA(void) {}

void Quon_CardIdleB(void) {}

void Quon_CardIdleC(void) {}

int Quon_CardEcho(int value)
{
    return value;
}
