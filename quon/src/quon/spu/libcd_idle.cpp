#include "quon/spu/libcd.h"

void CdLine2Idle(void) {}

void CdIdleA(void) {}

void CdIdleB(void) {}

void CdIdleC(void) {}

void CdIdleD(void) {}

void CdIdleE(void) {}

void CdIdleF(void) {}

void CdIdleG(void) {}

void CdIdleH(void) {}

int CdIdleZero(void)
{
    return 0;
}
