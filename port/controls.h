#pragma once
// The binding table shared by input, hotkeys and the controls editor, and the controls file.
#include <SDL3/SDL.h>

#include <cstdint>

constexpr int CONTROL_ROWS = 27;
constexpr int CONTROL_ROWS_V1 = 26;
constexpr int CONTROL_PAD_BUTTONS = 26;

enum ControlRow {
    ROW_P1_FIRST = 0,
    ROW_P2_FIRST = 9,
    ROW_TEST = 18,
    ROW_SERVICE = 19,
    ROW_SAVE_STATE = 20,
    ROW_LOAD_STATE = 21,
    ROW_FAST_FORWARD = 22,
    ROW_FULL_SCREEN = 23,
    ROW_VRAM_VIEWER = 24,
    ROW_QUIT = 25,
    ROW_CONTROLS_EDITOR = 26,
};

struct ControlBinding {
    int32_t key;           // SDL scancode 1-511, 0 = none
    int32_t alternate_key; // SDL scancode 1-511, 0 = none (rows 0-17 only)
    int32_t pad_button;    // SDL gamepad button 0-25, -1 = none (rows 0-17 only)
};

extern const ControlBinding k_default_bindings[CONTROL_ROWS];
extern const char *const k_control_labels[CONTROL_ROWS];
extern ControlBinding ControlBindings[CONTROL_ROWS];

bool PortBindingPressed(int row, const bool *keys);
// SDL's keyboard state, or what a test scripts in its place.
const bool *PortKeyboardState(void);
typedef const bool *(*KeyboardSource)(int *count);
void PortSetKeyboardSource(KeyboardSource source); // null restores SDL's
int PortControlsEditorOpen(void);
void PortControlsLoad(void);
bool PortControlsSave(const ControlBinding table[CONTROL_ROWS]);
// Why the last save failed, in the file layer's words; empty after one that succeeded.
const char *PortControlsSaveFailure(void);
// What stopped it, as Quon_UserFileReplaceFailure tells; QUON_REPLACE_OTHER when the file
// was never tried.
int PortControlsSaveFailureKind(void);
// Where the last failed save kept its bindings ("" when nowhere); *temporary is 1 when that
// is a temporary file, which the next run's first write in its folder removes.
const char *PortControlsSaveKept(int *temporary);
void PortControlsEventHook(const SDL_Event *event);
// 1 and the table filled when the text is a valid controls file, else 0.
int PortControlsParse(const char *text, size_t length, ControlBinding table[CONTROL_ROWS]);
// Why the last parse refused its text, and the line (from 1) at fault; "" after one it took.
const char *PortControlsParseFailure(int *line);
const char *PortControlsPath(void);

// The editor; runs modally in the game window until it closes.
void PortControlsEditor(SDL_Window *window);
