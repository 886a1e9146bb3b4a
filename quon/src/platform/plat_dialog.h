#pragma once
// What the host offers a user whom no file or folder dialog could be shown.

// The advice for such a user, in a sentence or two.
const char *Plat_NoDialogAdvice(void);
