#include "port/tools/env_number.h"

#include <cstdlib>
#include <cstring>

long PortEnvNumber(const char *name)
{
    const char *text = getenv(name);
    return text ? strtol(text, nullptr, 10) : 0;
}

const char *PortEnvText(const char *name)
{
    const char *text = getenv(name);
    return text && *text ? text : nullptr;
}

bool PortEnvEquals(const char *name, const char *text)
{
    const char *value = getenv(name);
    return value && strcmp(value, text) == 0;
}
