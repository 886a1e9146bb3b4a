#pragma once
// The remembered ROM set path and the chooser's message boxes and dialogs.
#include <cstdint>

enum { CHOOSER_QUIT = 0, CHOOSER_ARCHIVE = 1, CHOOSER_FOLDER = 2 };

typedef void (*RomDialogDone)(void *user, const char *const *files, int filter);

// The SDL calls of the chooser, replaceable so that tests can answer for the user.
struct RomChooserOps {
    int (*init_video)(void); // 1 when the video subsystem started
    int (*ask)(int *button); // the "ROM set needed" box; 1 when shown
    void (*error_box)(const char *title, const char *text);
    void (*open_archive)(RomDialogDone done); // open-file dialog
    void (*open_folder)(RomDialogDone done);  // open-folder dialog
    void (*pump_events)(void);
    void (*delay_ms)(uint32_t ms);
};

extern const char k_rom_needed_text[];
extern const char k_bios_missing_text[];

void PortRomChooserSetOps(const RomChooserOps *ops); // null restores SDL's
int PortRomChooserRun(void);                         // 0 with a set loaded, -1 when given up

void PortDialogCallback(void *user, const char *const *files, int filter);
const char *PortRomPathFile(void); // "%srom_path.txt", or null
void PortRomPathRemember(const char *path);
char *PortRomPathRecall(void); // heap text without trailing CR/LF, or null
