#include "platform/plat_console.h"

// SDL's own signal handlers raise the quit event for SIGINT and SIGTERM.
void Plat_ConsoleQuitInstall(void (*)(void)) {}
