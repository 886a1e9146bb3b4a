#pragma once
// Save states in memory and in state files.

const char *PortStateFilePath(void);
int PortStateSaveFile(const char *path);
int PortStateLoadFile(const char *path);
