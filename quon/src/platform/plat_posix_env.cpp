/*
 * Looks up an environment variable with getenv; null when unset.
 */
#include "platform/plat_env.h"

#include <cstdlib>

const char *Plat_EnvGet(const char *name)
{
    return getenv(name);
}
