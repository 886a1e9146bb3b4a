#pragma once
// Environment switches of the tools, read once at start-up.
#include <cstdint>

// The variable's leading decimal integer (spaces and a sign allowed); 0 when unset or not a number.
int64_t PortEnvNumber(const char *name);
// The same, with the line of PortEnvReport when the value is set but begins with no number
// at all (a word where a number belongs); "12x" is 12 without a word.
int64_t PortEnvNumberOrReport(const char *area, const char *name, const char *expected);
// The variable's text, or null when it is unset or empty.
const char *PortEnvText(const char *name);
// True when the variable is set to exactly this text; any other value but an empty one is
// reported as ignored.
bool PortEnvSwitch(const char *area, const char *name, const char *text);
// One line on standard error: this part of the variable's value is ignored, and the form
// the value should have.
void PortEnvReport(const char *area, const char *name, const char *expected, const char *ignored);
// The same for the whole value, when the variable is set and not empty.
void PortEnvIgnored(const char *area, const char *name, const char *expected);
