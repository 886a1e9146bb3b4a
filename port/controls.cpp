#include "port/controls.h"

#include "platform/plat_file_user.h"
#include "platform/sdl3_video.h"
#include "port/frame_stats.h"
#include "port/pref_path.h"
#include "port/text_file.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

const ControlBinding k_default_bindings[CONTROL_ROWS] = {
    {82, 0, 11}, {81, 0, 12}, {80, 0, 13}, {79, 0, 14}, {29, 224, 0}, {27, 226, 1}, {6, 44, 2},
    {40, 30, 6}, {34, 0, 4},  {21, 0, 11}, {9, 0, 12},  {7, 0, 13},   {10, 0, 14},  {4, 0, 0},
    {22, 0, 1},  {20, 0, 2},  {31, 0, 6},  {35, 0, 4},  {59, 0, -1},  {38, 0, -1},  {62, 0, -1},
    {64, 0, -1}, {43, 0, -1}, {61, 0, -1}, {63, 0, -1}, {41, 0, -1},  {58, 0, -1},
};

const char *const k_control_labels[CONTROL_ROWS] = {
    "Move up",    "Move down",    "Move left",  "Move right",  "Button A",    "Button B",     "Button C",
    "Start",      "Insert coin",  "Move up",    "Move down",   "Move left",   "Move right",   "Button A",
    "Button B",   "Button C",     "Start",      "Insert coin", "Test switch", "Service coin", "Save state",
    "Load state", "Fast forward", "Fullscreen", "VRAM viewer", "Quit game",   "Controls",
};

ControlBinding ControlBindings[CONTROL_ROWS];
static unsigned char g_editor_open;
static KeyboardSource g_keyboard = SDL_GetKeyboardState;
static std::string g_path;
// Far more than 27 rows of three numbers with any white space a person would put between them.
static constexpr size_t k_controls_file_limit = 1 << 20;

bool PortBindingPressed(int row, const bool *keys)
{
    if (!keys || row < 0 || row >= CONTROL_ROWS) return false;
    const ControlBinding &b = ControlBindings[row];
    if (b.key > 0 && keys[b.key]) return true;
    return b.alternate_key > 0 && keys[b.alternate_key];
}

const bool *PortKeyboardState(void)
{
    return g_keyboard(nullptr);
}

void PortSetKeyboardSource(KeyboardSource source)
{
    g_keyboard = source ? source : SDL_GetKeyboardState;
}

int PortControlsEditorOpen(void)
{
    return g_editor_open;
}

const char *PortControlsPath(void)
{
    return g_path.c_str();
}

static void take_live(const ControlBinding table[CONTROL_ROWS])
{
    memcpy(ControlBindings, table, sizeof ControlBindings);
    Quon_VideoSetHotkeys(ControlBindings[ROW_FULL_SCREEN].key, ControlBindings[ROW_VRAM_VIEWER].key,
                         ControlBindings[ROW_QUIT].key);
    PortTitleUpdate();
}

// Reads one decimal integer token; false at the end of the text or for a non-number.
static bool next_number(const char *&p, const char *end, long &value)
{
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '\f' || *p == '\v')) p++;
    if (p == end) return false;
    const char *start = p;
    if (p < end && (*p == '-' || *p == '+')) p++;
    const char *digits = p;
    while (p < end && *p >= '0' && *p <= '9') p++;
    if (p == digits || p - start > 12) return false;
    if (p < end && !(*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '\f' || *p == '\v')) return false;
    value = strtol(std::string(start, p).c_str(), nullptr, 10);
    return true;
}

static bool valid_key(long key, bool used[512])
{
    if (key == 0) return true;
    if (key < 1 || key > 511) return false;
    const char *name = SDL_GetScancodeName(static_cast<SDL_Scancode>(key));
    if (!name || !*name || used[key]) return false;
    used[key] = true;
    return true;
}

static bool valid_rows(const ControlBinding table[CONTROL_ROWS], int rows)
{
    bool used[512] = {};
    if (rows == CONTROL_ROWS_V1) used[k_default_bindings[ROW_CONTROLS_EDITOR].key] = true;
    bool pad_used[2][CONTROL_PAD_BUTTONS] = {};
    for (int r = 0; r < rows; r++) {
        const ControlBinding &b = table[r];
        if (!valid_key(b.key, used) || !valid_key(b.alternate_key, used)) return false;
        if (r >= ROW_TEST && (b.alternate_key != 0 || b.pad_button != -1)) return false;
        if (b.pad_button == -1) continue;
        if (b.pad_button < 0 || b.pad_button >= CONTROL_PAD_BUTTONS) return false;
        bool &seen = pad_used[r >= ROW_P2_FIRST][b.pad_button];
        if (seen) return false;
        seen = true;
    }
    return true;
}

int PortControlsParse(const char *text, size_t length, ControlBinding table[CONTROL_ROWS])
{
    const char *p = text, *end = text + length;
    while (p < end && isspace(static_cast<unsigned char>(*p))) p++;
    const char *tag = p;
    while (p < end && !isspace(static_cast<unsigned char>(*p))) p++;
    std::string word(tag, p);
    int rows = word == "skv-controls-v2" ? CONTROL_ROWS : word == "skv-controls-v1" ? CONTROL_ROWS_V1 : 0;
    if (!rows) return 0;
    ControlBinding work[CONTROL_ROWS];
    memcpy(work, k_default_bindings, sizeof work);
    for (int r = 0; r < rows; r++) {
        long v[3];
        // A number that does not fit its field would wrap into some other key or button.
        for (long &x : v)
            if (!next_number(p, end, x) || x < INT32_MIN || x > INT32_MAX) return 0;
        work[r] = {static_cast<int32_t>(v[0]), static_cast<int32_t>(v[1]), static_cast<int32_t>(v[2])};
    }
    while (p < end && isspace(static_cast<unsigned char>(*p))) p++;
    if (p != end || !valid_rows(work, rows)) return 0;
    memcpy(table, work, sizeof work);
    return 1;
}

void PortControlsLoad(void)
{
    take_live(k_default_bindings);
    g_path = PortPrefFilePath("controls.cfg");
    std::string text;
    const char *why = nullptr;
    int read = g_path.empty() ? 0 : PortPrefFileRead(g_path.c_str(), k_controls_file_limit, &text, &why);
    if (read > 0 && (why = PortTextRefusal(text.data(), text.size(), true))) read = -1;
    size_t mark = PortTextMarkLength(text.data(), text.size());
    ControlBinding table[CONTROL_ROWS];
    if (read < 0)
        SDL_Log("Ignoring controls file %s: %s", g_path.c_str(), why);
    else if (read > 0 && PortControlsParse(text.data() + mark, text.size() - mark, table))
        take_live(table);
    else if (read > 0)
        SDL_Log("Ignoring invalid controls file %s", g_path.c_str());
    Quon_VideoSetEventHook(PortControlsEventHook);
}

static std::string g_save_failure;
static int g_save_failure_kind;
static QuonKept g_kept;

const char *PortControlsSaveFailure(void)
{
    return g_save_failure.c_str();
}

int PortControlsSaveFailureKind(void)
{
    return g_save_failure_kind;
}

const char *PortControlsSaveKept(int *temporary)
{
    if (temporary) *temporary = g_kept.temporary;
    return g_kept.path.c_str();
}

bool PortControlsSave(const ControlBinding table[CONTROL_ROWS])
{
    g_save_failure.clear();
    g_save_failure_kind = QUON_REPLACE_OTHER;
    g_kept = {};
    if (g_path.empty()) {
        g_save_failure = "the preferences folder could not be made";
        return false;
    }
    std::string text = "skv-controls-v2\n";
    char line[48];
    for (int r = 0; r < CONTROL_ROWS; r++) {
        snprintf(line, sizeof line, "%d %d %d\n", table[r].key, table[r].alternate_key, table[r].pad_button);
        text += line;
    }
    // Bindings that reached the disk but not their place are kept for the user to move there,
    // each failed save's in a file of its own: they are the user's until the user removes them.
    if (const char *why = Quon_UserFileReplace(g_path.c_str(), text.data(), text.size(), &g_kept)) {
        g_save_failure = why;
        g_save_failure_kind = Quon_UserFileReplaceFailure();
        if (g_kept.path.empty())
            fprintf(stderr, "[controls] cannot write %s: %s\n", g_path.c_str(), why);
        else
            fprintf(stderr, "[controls] cannot write %s: %s; the new bindings are in %s%s\n", g_path.c_str(), why,
                    g_kept.path.c_str(), g_kept.temporary ? ", which the next run removes" : "");
        return false;
    }
    take_live(table);
    return true;
}

void PortControlsEventHook(const SDL_Event *event)
{
    bool open = false;
    if (event->type == SDL_EVENT_MOUSE_BUTTON_DOWN)
        open = event->button.button == SDL_BUTTON_RIGHT;
    else if (event->type == SDL_EVENT_KEY_DOWN)
        open = !event->key.repeat && event->key.scancode != 0 &&
               static_cast<int>(event->key.scancode) == ControlBindings[ROW_CONTROLS_EDITOR].key;
    if (!open) return;
    g_editor_open = 1;
    SDL_Window *window = SDL_GetWindowFromEvent(event);
    PortControlsEditor(window);
    // Keys held when the editor closed must not count as held by the game.
    SDL_ResetKeyboard();
    g_editor_open = 0;
}
