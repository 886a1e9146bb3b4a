#pragma once
// The SDK file calls of the game's unused loader; they do nothing.
#include <cstdint>

int StubFileOpen(const char *name, int mode, int flags);
int StubFileRead(int handle, void *buffer, int length);
int StubFileClose(int handle);
