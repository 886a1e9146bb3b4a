#include "platform/plat_log.h"

// SDL's own output writes there already.
void Plat_LogToStandardError(void) {}
