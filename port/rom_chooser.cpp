#include "port/rom_chooser.h"

#include "platform/plat_dialog.h"
#include "platform/plat_file_user.h"
#include "platform/plat_path.h"
#include "platform/plat_signal.h"
#include "port/pref_path.h"
#include "port/rom_set.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

const char k_rom_needed_text[] = "Choose your own dump of the game: a ROM-set .zip or .7z, or a folder,\n"
                                 "holding qox-05m.3h, qox-06m.4h and qoxj_04.2h.\n"
                                 "The board BIOS m534002c-59.ic353 must be in it too, or in coh3002c.zip next to it.";
const char k_bios_missing_text[] =
    "The board BIOS m534002c-59.ic353 is missing. Put it in the ROM set, or keep the separate coh3002c.zip "
    "(or .7z, or a coh3002c folder) next to the set.";

// The dialog may answer on a thread of its own: the path, or why there is no dialog, is
// stored before the flag is released.
static char *g_chosen_path;
static bool g_dialog_failed;
static char g_dialog_error[256];
static std::atomic<bool> g_chosen_done;

static int sdl_init_video(void)
{
    return SDL_InitSubSystem(SDL_INIT_VIDEO) ? 1 : 0;
}

struct BoxAnswer {
    const SDL_MessageBoxData *box;
    int *button;
};

static int show_box(void *answer)
{
    const BoxAnswer *a = static_cast<const BoxAnswer *>(answer);
    return SDL_ShowMessageBox(a->box, a->button) ? 1 : 0;
}

static int sdl_ask(int *button)
{
    static const SDL_MessageBoxButtonData buttons[3] = {
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, CHOOSER_QUIT, "Quit"},
        {0, CHOOSER_FOLDER, "Choose folder"},
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, CHOOSER_ARCHIVE, "Choose zip or 7z"},
    };
    SDL_MessageBoxData box = {};
    box.flags = SDL_MESSAGEBOX_INFORMATION;
    box.title = "ROM set needed";
    box.message = k_rom_needed_text;
    box.numbuttons = 3;
    box.buttons = buttons;
    // SDL's box waits in a loop of its own, where the quit event of a signal is never seen.
    BoxAnswer answer = {&box, button};
    return Plat_QuitOnSignalsDuring(show_box, &answer);
}

static int show_error_box(void *box)
{
    const char *const *title_text = static_cast<const char *const *>(box);
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title_text[0], title_text[1], nullptr) ? 1 : 0;
}

static void sdl_error_box(const char *title, const char *text)
{
    const char *title_text[2] = {title, text};
    Plat_QuitOnSignalsDuring(show_error_box, title_text);
}

static void sdl_open_archive(RomDialogDone done)
{
    static const SDL_DialogFileFilter filter = {"ROM archive (zip, 7z)", "zip;7z"};
    SDL_ShowOpenFileDialog(done, nullptr, nullptr, &filter, 1, nullptr, false);
}

static void sdl_open_folder(RomDialogDone done)
{
    SDL_ShowOpenFolderDialog(done, nullptr, nullptr, nullptr, false);
}

static void sdl_pump_events(void)
{
    SDL_Event event;
    while (SDL_PollEvent(&event)) {}
}

static void sdl_delay_ms(uint32_t ms)
{
    SDL_Delay(ms);
}

static const RomChooserOps k_sdl_ops = {sdl_init_video,  sdl_ask,         sdl_error_box, sdl_open_archive,
                                        sdl_open_folder, sdl_pump_events, sdl_delay_ms};
static const RomChooserOps *g_ops = &k_sdl_ops;

void PortRomChooserSetOps(const RomChooserOps *ops)
{
    g_ops = ops ? ops : &k_sdl_ops;
}

// No list at all is SDL's failure to show the dialog, its reason kept in this thread's error.
// The user's cancel is an empty list (a portal's, Windows') or a list of one empty path
// (zenity's): no path is chosen, where "" would name the current folder.
void PortDialogCallback(void *, const char *const *files, int)
{
    g_dialog_failed = !files;
    if (!files) snprintf(g_dialog_error, sizeof g_dialog_error, "%s", SDL_GetError());
    if (files && files[0] && files[0][0]) g_chosen_path = strdup(files[0]);
    g_chosen_done.store(true, std::memory_order_release);
}

static int open_and_wait(void *button)
{
    if (*static_cast<const int *>(button) == CHOOSER_ARCHIVE)
        g_ops->open_archive(PortDialogCallback);
    else
        g_ops->open_folder(PortDialogCallback);
    while (!g_chosen_done.load(std::memory_order_acquire)) {
        g_ops->pump_events();
        g_ops->delay_ms(10);
    }
    return 1;
}

static char *wait_for_choice(int button)
{
    free(g_chosen_path);
    g_chosen_path = nullptr;
    g_dialog_failed = false;
    g_chosen_done.store(false, std::memory_order_relaxed);
    // The wait sees no quit (the pump drops the one a signal sends): a quit while the dialog
    // is up ends the program there, as in the box, and the dialog's helper with it.
    Plat_QuitOnSignalsDuring(open_and_wait, &button);
    char *chosen = g_chosen_path;
    g_chosen_path = nullptr;
    return chosen;
}

// Without it a start with no path and no display would end with nothing but SDL's own lines.
static int no_window(void)
{
    fputs("No ROM set given, and no window could be opened to choose one: give the set's path on the command line\n",
          stderr);
    return -1;
}

// Without a dialog the user would be left with nothing but the exit code.
static int no_dialog(void)
{
    fprintf(stderr, "No dialog could be shown to choose the ROM set (%s); its path can be given on the command line\n",
            g_dialog_error[0] ? g_dialog_error : "no reason given");
    g_ops->error_box("No dialog", Plat_NoDialogAdvice());
    return -1;
}

// The lines standard error gives for a set named on the command line; above the BIOS's, which
// do not name the set, the path the dialog gave, since the user sees it nowhere else.
static void load_error_box(const char *set, int r)
{
    std::string text = PortRomSetFailure(set, r);
    if (r == ROM_LOAD_NO_BIOS) text = "In " + std::string(set) + ":\n" + text;
    text += "Choose again.";
    g_ops->error_box(r == ROM_LOAD_NO_BIOS ? "BIOS not found" : "ROM set not found", text.c_str());
}

int PortRomChooserRun(void)
{
    if (!g_ops->init_video()) return no_window();
    for (;;) {
        int button = CHOOSER_QUIT;
        if (!g_ops->ask(&button)) return no_window();
        if (button == CHOOSER_QUIT) return -1;
        char *chosen = wait_for_choice(button);
        if (!chosen && g_dialog_failed) return no_dialog();
        // A cancelled dialog: the box again, for another choice or Quit.
        if (!chosen) continue;
        int r = PortRomSetLoad(chosen);
        if (r == ROM_LOAD_OK) {
            PortRomPathRemember(chosen);
            free(chosen);
            return 0;
        }
        load_error_box(chosen, r);
        free(chosen);
    }
}

const char *PortRomPathFile(void)
{
    static std::string path;
    path = PortPrefFilePath("rom_path.txt");
    return path.empty() ? nullptr : path.c_str();
}

// A relative path is kept with the folder it was relative to: the next start may be in
// another one. It is kept in the one form the folder has, with the host's separator only.
static std::string absolute_path(const char *set)
{
    if (Plat_PathIsAbsolute(set)) return set;
    char *folder = SDL_GetCurrentDirectory();
    std::string absolute = folder ? std::string(folder) + set : std::string(set);
    SDL_free(folder);
    std::replace(absolute.begin(), absolute.end(), '/', Plat_PathSeparator());
    return absolute;
}

// A path and any number of line ends a text editor might leave.
static constexpr size_t k_rom_path_file_limit = 1 << 20;

// The path the file holds ends at its first NUL, which no path has: what follows pads it to
// the length of a longer one written before.
static std::string path_held(const std::string &text)
{
    return text.substr(0, text.find('\0'));
}

// Rewritten only when it changes, and then replaced whole: a start killed early must not
// leave the file empty for the next start without a path. Where it can only be written over
// in place, a kill there must not leave the new path followed by the old one's tail: a
// shorter path is padded with NULs to the old length, so the file is never cut.
void PortRomPathRemember(const char *set)
{
    const char *file = PortRomPathFile();
    if (!file) return;
    std::string path = absolute_path(set), held;
    // As given it would name another set from another folder, and whole it counts as missing.
    if (path.size() > ROM_PATH_MAX) {
        fprintf(stderr, "[rom] %s is not remembered in %s: its full path would be longer than %d characters\n", set,
                file, ROM_PATH_MAX);
        return;
    }
    const char *why = nullptr;
    if (PortPrefFileRead(file, k_rom_path_file_limit, &held, &why) <= 0) held.clear();
    if (!held.empty() && path_held(held) == path) return;
    std::string text = path;
    if (held.size() > text.size()) text.resize(held.size(), '\0');
    why = Quon_UserFileReplace(file, text.data(), text.size(), nullptr);
    if (why) fprintf(stderr, "[rom] cannot write %s: %s\n", file, why);
}

char *PortRomPathRecall(void)
{
    const char *file = PortRomPathFile();
    if (!file) return nullptr;
    std::string text;
    const char *why = nullptr;
    int read = PortPrefFileRead(file, k_rom_path_file_limit, &text, &why);
    if (read < 0) fprintf(stderr, "Ignoring the remembered ROM set path in %s: %s\n", file, why);
    if (read <= 0) return nullptr;
    text = path_held(text);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
    return strdup(text.c_str());
}
