/*
 * Does nothing on Windows, so callers need no platform check.
 */
#include "platform/plat_spawn.h"

void Plat_StartedProgramsTakeDefaults(void) {}
