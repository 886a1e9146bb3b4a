#pragma once
// The controls editor's state and steps: the panel's markup, the labels, the edits and the
// handling of one event. The window loop around them is PortControlsEditor.
#include "port/controls.h"

#include <RmlUi/Core.h>
#include <SDL3/SDL.h>

#include <string>

constexpr int EDITOR_TABS = 3, EDITOR_ROWS = 9, EDITOR_COLUMNS = 3;
constexpr int EDITOR_DESIGN_WIDTH = 720, EDITOR_DESIGN_HEIGHT = 660;

struct EditorState {
    ControlBinding work[CONTROL_ROWS];
    int32_t tab = 0, row = 0, column = 0;
    bool capturing = false, closing = false, reset_pending = false;
    int32_t conflict_row = -1, conflict_column = 0;
    std::string note;
    Rml::Element *panel = nullptr;
    // The loop's bookkeeping.
    SDL_Window *window = nullptr;
    Rml::Context *context = nullptr;
    bool rebuild = true, redraw = true;
};

// A fresh state over a copy of the live table.
void PortEditorInit(EditorState &state);
// The panel's markup for the state.
std::string PortEditorPanelRml(const EditorState &state);
// Sets the panel's markup and the "save" and "cancel" labels.
void PortControlsEditorBuild(EditorState &state);
void PortEditorKeyLabel(std::string &out, const ControlBinding &binding, int column);
void PortEditorActionLabel(std::string &out, int row);
void PortEditorSave(EditorState &state);
void PortEditorClearCell(EditorState &state);
void PortEditorStartCapture(EditorState &state);
void PortEditorHandleEvent(EditorState &state, const SDL_Event &event);

struct EditorOverlay {
    int x, y, w, h;
};
// The 94% fit of the design space into a window of w x h pixels, centred.
EditorOverlay PortEditorOverlayRect(int w, int h);
// Window points to context pixels, from the window's size in points and in pixels.
Rml::Vector2f PortEditorMapPoint(int ww, int wh, int pw, int ph, float x, float y);
// The same for the editor's window; false when it has no size.
bool PortEditorMapMouse(SDL_Window *window, float x, float y, Rml::Vector2f *out);
