#pragma once
// The process environment in UTF-8, whatever the host's own encoding of it.

// The variable's value, "" when it is set empty, or null when it is not set. The text stays
// valid until the variable is read again after it has changed. On Windows the spaces and tabs
// before and after the value are dropped.
const char *Plat_EnvGet(const char *name);
