#include "port/controls.h"

#include "platform/plat_file_user.h"
#include "platform/sdl3_video.h"
#include "port/frame_stats.h"
#include "port/pref_path.h"
#include "port/text_file.h"

#include <cctype>
#include <cstdarg>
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

static bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// Why the last parse refused its text, and where, so that the user can mend the file.
static char g_parse_failure[160];
static int g_parse_line;

static int line_at(const char *text, const char *at)
{
    int line = 1;
    for (const char *p = text; p < at; p++) line += *p == '\n';
    return line;
}

[[gnu::format(printf, 3, 4)]] static int refuse(const char *text, const char *at, const char *format, ...)
{
    va_list args;
    va_start(args, format);
    vsnprintf(g_parse_failure, sizeof g_parse_failure, format, args);
    va_end(args);
    g_parse_line = line_at(text, at);
    return 0;
}

enum NumberRead { NUMBER_READ, NUMBER_END, NUMBER_NONE, NUMBER_TOO_LONG };

// The end of the decimal integer token at p (a sign, digits, then a blank or the text's end),
// or null when the token at p is no number.
static const char *number_end(const char *p, const char *end)
{
    if (p < end && (*p == '-' || *p == '+')) p++;
    const char *digits = p;
    while (p < end && *p >= '0' && *p <= '9') p++;
    return p == digits || (p < end && !is_blank(*p)) ? nullptr : p;
}

// Reads one decimal integer token, *p left at its start unless it was read.
static NumberRead next_number(const char *&p, const char *end, long long &value)
{
    while (p < end && is_blank(*p)) p++;
    if (p == end) return NUMBER_END;
    const char *start = p, *q = number_end(p, end);
    if (!q) return NUMBER_NONE;
    if (q - start > 12) return NUMBER_TOO_LONG;
    value = strtoll(std::string(start, q).c_str(), nullptr, 10);
    p = q;
    return NUMBER_READ;
}

// The token at p, cut short, for a message.
static std::string token_at(const char *p, const char *end)
{
    const char *q = p;
    while (q < end && q - p < 24 && !is_blank(*q)) q++;
    return std::string(p, q) + (q < end && !is_blank(*q) ? "..." : "");
}

// Who holds each key and button so far: a row, or the controls editor's key in a v1 file.
struct Holders {
    int key[512];
    int pad[2][CONTROL_PAD_BUTTONS];
};
constexpr int HELD_BY_NONE = -1, HELD_BY_EDITOR = -2;

static bool valid_key(long key, int row, Holders *h, const char *text, const char *const starts[])
{
    if (key == 0) return true;
    const char *name = key >= 1 && key <= 511 ? SDL_GetScancodeName(static_cast<SDL_Scancode>(key)) : nullptr;
    if (!name || !*name) return refuse(text, starts[row], "key %ld is not a known scancode", key);
    int holder = h->key[key];
    if (holder == HELD_BY_EDITOR)
        return refuse(text, starts[row], "key %ld (%s) is the controls editor's in a v1 file", key, name);
    if (holder != HELD_BY_NONE)
        return refuse(text, starts[row], "key %ld (%s) is bound twice, first on line %d", key, name,
                      line_at(text, starts[holder]));
    h->key[key] = row;
    return true;
}

static bool valid_pad_button(const ControlBinding &b, int row, Holders *h, const char *text, const char *const starts[])
{
    if (b.pad_button == -1) return true;
    if (b.pad_button < 0 || b.pad_button >= CONTROL_PAD_BUTTONS)
        return refuse(text, starts[row], "gamepad button %d is not one of 0 to %d", b.pad_button,
                      CONTROL_PAD_BUTTONS - 1);
    int player = row >= ROW_P2_FIRST, &holder = h->pad[player][b.pad_button];
    if (holder != HELD_BY_NONE)
        return refuse(text, starts[row], "gamepad button %d is bound twice for player %d, first on line %d",
                      b.pad_button, player + 1, line_at(text, starts[holder]));
    holder = row;
    return true;
}

// starts[r] is where row r begins in the text, for the line a refusal names.
static bool valid_rows(const ControlBinding table[CONTROL_ROWS], int rows, const char *text, const char *const starts[])
{
    Holders h;
    memset(&h, 0xFF, sizeof h);
    if (rows == CONTROL_ROWS_V1) h.key[k_default_bindings[ROW_CONTROLS_EDITOR].key] = HELD_BY_EDITOR;
    for (int r = 0; r < rows; r++) {
        const ControlBinding &b = table[r];
        if (!valid_key(b.key, r, &h, text, starts) || !valid_key(b.alternate_key, r, &h, text, starts)) return false;
        if (r >= ROW_TEST && (b.alternate_key != 0 || b.pad_button != -1))
            return refuse(text, starts[r], "the %s row takes one key and no second key or gamepad button",
                          k_control_labels[r]);
        if (!valid_pad_button(b, r, &h, text, starts)) return false;
    }
    return true;
}

// The end of the text's last token, where a file cut short is said to end.
static const char *last_token_end(const char *text, const char *end)
{
    while (end > text && is_blank(end[-1])) end--;
    return end;
}

// One row's three numbers into work; 0 after saying why not.
static int read_row(const char *text, const char *&p, const char *end, int row, int rows, ControlBinding *work)
{
    long long v[3];
    for (int i = 0; i < 3; i++) {
        NumberRead got = next_number(p, end, v[i]);
        if (got == NUMBER_END && i == 0)
            return refuse(text, last_token_end(text, end), "the file ends after %d of its %d rows", row, rows);
        if (got == NUMBER_END)
            return refuse(text, last_token_end(text, end), "the file ends inside row %d (%s), of three numbers",
                          row + 1, k_control_labels[row]);
        if (got == NUMBER_NONE) return refuse(text, p, "'%s' is not a number", token_at(p, end).c_str());
        // A number that does not fit its field would wrap into some other key or button.
        if (got == NUMBER_TOO_LONG) return refuse(text, p, "%s is out of range", token_at(p, end).c_str());
        if (v[i] < INT32_MIN || v[i] > INT32_MAX) return refuse(text, p, "%lld is out of range", v[i]);
    }
    *work = {static_cast<int32_t>(v[0]), static_cast<int32_t>(v[1]), static_cast<int32_t>(v[2])};
    return 1;
}

// The rows the tag at p promises (0 for no tag), p left past it and *tag at its start.
static int tag_rows(const char *&p, const char *end, const char **tag)
{
    while (p < end && isspace(static_cast<unsigned char>(*p))) p++;
    *tag = p;
    while (p < end && !isspace(static_cast<unsigned char>(*p))) p++;
    std::string word(*tag, p);
    return word == "skv-controls-v2" ? CONTROL_ROWS : word == "skv-controls-v1" ? CONTROL_ROWS_V1 : 0;
}

static int parse_rows(const char *text, size_t length, ControlBinding table[CONTROL_ROWS])
{
    const char *p = text, *end = text + length, *tag;
    int rows = tag_rows(p, end, &tag);
    if (!rows) return refuse(text, tag, "it does not begin with skv-controls-v2");
    ControlBinding work[CONTROL_ROWS];
    memcpy(work, k_default_bindings, sizeof work);
    const char *starts[CONTROL_ROWS];
    for (int r = 0; r < rows; r++) {
        while (p < end && is_blank(*p)) p++;
        starts[r] = p;
        if (!read_row(text, p, end, r, rows, &work[r])) return 0;
    }
    while (p < end && isspace(static_cast<unsigned char>(*p))) p++;
    if (p != end) return refuse(text, p, "'%s' after the last row", token_at(p, end).c_str());
    if (!valid_rows(work, rows, text, starts)) return 0;
    memcpy(table, work, sizeof work);
    return 1;
}

// The tokens on the line from p, p left at its end; *first at the first of them, *word at the
// first that is no number (null when each is one).
static int line_tokens(const char *&p, const char *end, const char **first, const char **word)
{
    int tokens = 0;
    *first = *word = nullptr;
    while (p < end && *p != '\n') {
        if (is_blank(*p)) {
            p++;
            continue;
        }
        if (!tokens++) *first = p;
        if (!*word && !number_end(p, end)) *word = p;
        while (p < end && !is_blank(*p)) p++;
    }
    if (p < end) p++;
    return tokens;
}

// In a file laid out a row to a line, as the program writes it, the first row with one or two
// items too many or too few, *word at its first that is no number; null for a file laid out
// otherwise.
static const char *row_of_wrong_length(const char *text, const char *end, int *row, int *items, const char **word)
{
    const char *p = text, *first;
    int rows = tag_rows(p, end, &first);
    if (!rows || line_tokens(p, end, &first, word) != 0) return nullptr;
    for (*row = 0; *row < rows && p < end;) {
        *items = line_tokens(p, end, &first, word);
        if (*items == 3)
            ++*row;
        else if (*items != 0)
            return *items < 6 ? first : nullptr;
    }
    return nullptr;
}

int PortControlsParse(const char *text, size_t length, ControlBinding table[CONTROL_ROWS])
{
    g_parse_failure[0] = 0;
    g_parse_line = 0;
    if (parse_rows(text, length, table)) return 1;
    // Such a row moves every number after it into another field, so whatever was refused on
    // its line or later follows from it: it is the one to mend.
    static const char *const k_counts[] = {"", "one", "two", "", "four", "five"};
    int row, items;
    const char *word, *end = text + length;
    const char *at = row_of_wrong_length(text, end, &row, &items, &word);
    if (!at || line_at(text, at) > g_parse_line) return 0;
    const char *label = k_control_labels[row];
    if (word)
        refuse(text, at, "row %d (%s) has %s item%s, not three numbers: '%s' is not a number", row + 1, label,
               k_counts[items], items == 1 ? "" : "s", token_at(word, end).c_str());
    else
        refuse(text, at, "row %d (%s) has %s number%s, not three", row + 1, label, k_counts[items],
               items == 1 ? "" : "s");
    return 0;
}

const char *PortControlsParseFailure(int *line)
{
    *line = g_parse_line;
    return g_parse_failure;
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
        SDL_Log("Ignoring invalid controls file %s: line %d: %s", g_path.c_str(), g_parse_line, g_parse_failure);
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
    uint64_t opened = SDL_GetPerformanceCounter();
    PortControlsEditor(window);
    PortStatsLeaveOut(SDL_GetPerformanceCounter() - opened);
    // Keys held when the editor closed must not count as held by the game.
    SDL_ResetKeyboard();
    g_editor_open = 0;
}
