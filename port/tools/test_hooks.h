#pragma once
// Test and debug hooks driven by environment variables.

void PortTestEnvInit(void);
void PortTestEnvFrame(void);
// The game's DrawOTag: dumps, screenshots and the timed exit around the real one.
void PortDrawOTagHook(const void *table);
// Ascending order of two doubles, for qsort.
int PortCompareDoubles(const void *a, const void *b);
void PortBreakPrint(int n);
