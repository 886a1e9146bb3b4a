#pragma once
// Run-ahead: hidden frames replayed from a captured state.

void PortRunaheadInit(void);
