/*
 * Reads the tools' settings from environment variables and reports a value that can't be used on
 * standard error. PortEnvText turns both unset and empty into null, and the functions that report
 * start from it, so an empty variable counts as unset and draws no message.
 */
#include "port/tools/env_number.h"

#include "platform/plat_env.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int64_t PortEnvNumber(const char *name)
{
    const char *text = Plat_EnvGet(name);
    return text ? strtoll(text, nullptr, 10) : 0;
}

int64_t PortEnvNumberOrReport(const char *area, const char *name, const char *expected)
{
    const char *text = PortEnvText(name);
    if (!text) return 0;
    char *end;
    int64_t n = strtoll(text, &end, 10);
    // strtoll sets end back to text when it converts no digit; n is then 0, so the report doesn't
    // alter the result.
    if (end == text) PortEnvReport(area, name, expected, text);
    return n;
}

const char *PortEnvText(const char *name)
{
    const char *text = Plat_EnvGet(name);
    return text && *text ? text : nullptr;
}

bool PortEnvSwitch(const char *area, const char *name, const char *text)
{
    const char *value = PortEnvText(name);
    if (!value) return false;
    if (strcmp(value, text) == 0) return true;
    PortEnvReport(area, name, text, value);
    return false;
}

void PortEnvReport(const char *area, const char *name, const char *expected, const char *ignored)
{
    fprintf(stderr, "[%s] %s: expected %s; \"%s\" is ignored\n", area, name, expected, ignored);
}

void PortEnvIgnored(const char *area, const char *name, const char *expected)
{
    if (const char *value = PortEnvText(name)) PortEnvReport(area, name, expected, value);
}
