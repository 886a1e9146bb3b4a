#include "platform/plat_dialog.h"

// SDL's dialogs need a desktop portal or zenity, either of which may be missing.
const char *Plat_NoDialogAdvice(void)
{
    return "No file or folder dialog could be shown. Install zenity, or a desktop portal such as "
           "xdg-desktop-portal-gtk, and start again; or give the ROM set's path on the command line.";
}
