#pragma once
// The program's main function and the start-up fix-up of the name-entry pointers.

int PortMain(int argc, char **argv);

void PortQuirksInit(void);
int PortQuirksStateSize(void);
void PortQuirksStateSave(void *block);
void PortQuirksStateLoad(const void *block);
