#pragma once
// The SDK file calls of the game's unused loader, and four more entries; they do
// nothing and answer 0.
#include <cstdint>

int StubFileOpen(const char *name, int mode, int flags);
int StubFileRead(int handle, void *buffer, int length);
int StubFileClose(int handle);
int StubFileNoopA(void);
int StubFileNoopB(void);
int StubFileNoopC(void);
int StubFileNoopD(void);
