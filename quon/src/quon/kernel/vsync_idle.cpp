// The system-call library's entries without effect.
#include "quon/kernel/vsync.h"

// The answer is a constant and no state is read or changed, so it is 1 whatever was called before
// and on whatever thread.
int Quon_SystemOkA(void)
{
    return 1;
}

int Quon_SystemOkB(void)
{
    return 1;
}

int Quon_SystemZeroA(void)
{
    return 0;
}

int Quon_SystemZeroB(void)
{
    return 0;
}

int Quon_SystemZeroC(void)
{
    return 0;
}

void Quon_SystemIdleA(void) {}

void Quon_SystemIdleB(void) {}

void Quon_SystemIdleC(void) {}

void Quon_SystemIdleD(void) {}

void Quon_SystemIdleE(void) {}

void Quon_SystemIdleF(void) {}

void Quon_SystemIdleG(void) {}
