#pragma once
// Where SDL's log lines go.

// Has SDL's log lines written to the standard error, whatever holds it, unless another output
// has been set. Cheap enough to call before every line.
void Plat_LogToStandardError(void);
