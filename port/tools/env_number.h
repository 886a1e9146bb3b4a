#pragma once
// Environment switches of the tools, read once at start-up.

// The variable's leading decimal integer (spaces and a sign allowed); 0 when unset or not a number.
long PortEnvNumber(const char *name);
// The variable's text, or null when it is unset or empty.
const char *PortEnvText(const char *name);
// True when the variable is set to exactly this text.
bool PortEnvEquals(const char *name, const char *text);
