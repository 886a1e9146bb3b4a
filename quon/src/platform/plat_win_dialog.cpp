#include "platform/plat_dialog.h"

// Windows' own dialogs fail only when the system cannot show them at all.
const char *Plat_NoDialogAdvice(void)
{
    return "No file or folder dialog could be shown. Give the ROM set's path on the command line, "
           "or drop the set on skv.exe.";
}
