#pragma once
// Run-ahead: hidden frames replayed from a captured state.

void PortRunaheadInit(void);
int PortRunaheadActive(void); // 1 while hidden frames are being replayed
void PortRunaheadFrame(void);
