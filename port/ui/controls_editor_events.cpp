// The editor's edits and its answer to each event.
#include "port/ui/controls_editor.h"

#include "platform/plat_file_user.h"
#include "platform/sdl3_pad.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

// Returns a reference, so callers can write or swap a cell in place; a column other than 0 or 1
// means the pad button.
static int32_t &cell(ControlBinding &b, int column)
{
    return column == 0 ? b.key : column == 1 ? b.alternate_key : b.pad_button;
}

// Index into the whole table: tab 1, row 4 is 1 * 9 + 4 = 13.
static int focused_row(const EditorState &s)
{
    return s.tab * EDITOR_ROWS + s.row;
}

void PortEditorInit(EditorState &s)
{
    // This also clears window, context and panel, so a caller must set them afterwards, as
    // open_document does.
    s = EditorState();
    // Edits go to this copy; closing without a save leaves the live table as it was.
    memcpy(s.work, ControlBindings, sizeof s.work);
}

// Capturing, both questions and the note end.
static void end_questions(EditorState &s)
{
    s.capturing = false;
    s.reset_pending = false;
    // -1 alone marks "no conflict"; conflict_column may stay stale because it is read only while
    // the row is 0 or more.
    s.conflict_row = -1;
    s.note.clear();
}

// The paths are UTF-8, which a narrow path on Windows is not.
static std::filesystem::path utf8_path(const std::string &text)
{
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// The folder's rights are the reason for a medium that takes no writes, and for a refusal
// unless the file itself is there without write permission.
static bool folder_is_the_reason(int kind)
{
    if (kind == QUON_REPLACE_READ_ONLY_MEDIUM) return true;
    if (kind != QUON_REPLACE_DENIED) return false;
    namespace fs = std::filesystem;
    // With an error code a missing file does not throw: its status is simply not a regular file,
    // which points to the folder.
    std::error_code ec;
    fs::file_status file = fs::status(utf8_path(PortControlsPath()), ec);
    const fs::perms write = fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write;
    // One write bit of any class is enough to count as writable: mode 0444 gives false, 0644 gives
    // true.
    return !fs::is_regular_file(file) || (file.permissions() & write) != fs::perms::none;
}

// Success closes the editor; a failure keeps it open with the edits intact and the reason in the
// note.
void PortEditorSave(EditorState &s)
{
    if (PortControlsSave(s.work)) {
        s.closing = true;
        return;
    }
    if (folder_is_the_reason(PortControlsSaveFailureKind()))
        s.note = "Could not save controls.cfg. Check that the preferences folder is writable.";
    else
        s.note = std::string("Could not save controls.cfg: ") + PortControlsSaveFailure() + ".";
    int temporary = 0;
    std::string kept = PortControlsSaveKept(&temporary);
    if (kept.empty()) return;
    // Beside controls.cfg its name is enough; beside the file a link there leads to, the
    // whole path is. On a line of its own, as the system's reason before it may be long.
    std::filesystem::path kept_path = utf8_path(kept);
    bool beside = kept_path.parent_path() == utf8_path(PortControlsPath()).parent_path();
    std::u8string shown = beside ? kept_path.filename().u8string() : kept_path.u8string();
    s.note += "\nThe new bindings are in " + std::string(shown.begin(), shown.end()) +
              (temporary ? ", which the next run removes." : ".");
}

void PortEditorClearCell(EditorState &s)
{
    // The empty values differ because 0 is a real gamepad button, while scancode 0 is no key.
    cell(s.work[focused_row(s)], s.column) = s.column == 2 ? -1 : 0;
    end_questions(s);
}

// Only arms the capture; a later event brings the input. An open question must be ended first,
// since conflict_row is not reset here and would block a button.
void PortEditorStartCapture(EditorState &s)
{
    s.capturing = true;
    if (s.column == 2) {
        s.note = "Press a gamepad button. Esc cancels.";
        return;
    }
    std::string label;
    PortEditorActionLabel(label, focused_row(s));
    s.note = "Press a key for " + label + ". Esc cancels.";
}

// A button is compared within the focused player's rows, a key with both key columns of
// every row; the last match is the conflict.
static void capture(EditorState &s, int32_t value)
{
    int m = focused_row(s);
    s.conflict_row = -1;
    if (s.column == 2) {
        // For tab 1 these are rows 9 to 17, so both players may use the same button number.
        for (int r = s.tab * EDITOR_ROWS; r < (s.tab + 1) * EDITOR_ROWS; r++)
            if (r != m && s.work[r].pad_button == value) s.conflict_row = r, s.conflict_column = 2;
    } else {
        // The other key column of the focused row counts too; only the focused cell is left out,
        // so pressing its present key again is no conflict.
        for (int r = 0; r < CONTROL_ROWS; r++)
            for (int c = 0; c < 2; c++)
                if ((r != m || c != s.column) && cell(s.work[r], c) == value) s.conflict_row = r, s.conflict_column = c;
    }
    if (s.conflict_row < 0) {
        cell(s.work[m], s.column) = value;
        end_questions(s);
        return;
    }
    // The value is not stored, and capturing stays set while the question is open; Esc and
    // "cancel" rely on that.
    std::string label;
    PortEditorActionLabel(label, s.conflict_row);
    s.note = "Used by " + label + ". Enter to swap, Esc to cancel.";
}

// The focused cell takes the captured input from the conflicting cell, which takes its old value.
static void swap_conflict(EditorState &s)
{
    // The conflicting cell already holds the captured value, so a swap is enough: 4 focused and 7
    // in conflict become 7 and 4.
    std::swap(cell(s.work[focused_row(s)], s.column), cell(s.work[s.conflict_row], s.conflict_column));
}

static void confirm_question(EditorState &s)
{
    if (s.reset_pending)
        memcpy(s.work, k_default_bindings, sizeof s.work);
    else if (s.conflict_row >= 0)
        swap_conflict(s);
    end_questions(s);
}

static void select_tab(EditorState &s, int tab)
{
    // Adding the count first keeps a step back from going negative: -1 gives 2, and 3 gives 0.
    s.tab = (tab + EDITOR_TABS) % EDITOR_TABS;
    // The column must return to 0, as tab 2 has no other.
    s.row = s.column = 0;
}

static void move_column(EditorState &s, int step)
{
    if (s.tab != 2) s.column = (s.column + step + EDITOR_COLUMNS) % EDITOR_COLUMNS;
}

static void idle_key(EditorState &s, SDL_Scancode key, SDL_Keymod mod)
{
    // Read from the live table, so a new key for the editor does not close it while unsaved.
    // Tested first, it wins over the editing keys below; 0 means unbound.
    int editor_key = ControlBindings[ROW_CONTROLS_EDITOR].key;
    if (editor_key != 0 && (int)key == editor_key) {
        s.closing = true;
    } else if ((mod & (SDL_KMOD_CTRL | SDL_KMOD_GUI)) && key == SDL_SCANCODE_S) {
        PortEditorSave(s);
    } else if (key == SDL_SCANCODE_BACKSPACE || key == SDL_SCANCODE_DELETE) {
        PortEditorClearCell(s);
    } else if (key == SDL_SCANCODE_TAB) {
        select_tab(s, s.tab + ((mod & SDL_KMOD_SHIFT) ? -1 : 1));
    } else if (key == SDL_SCANCODE_RETURN || key == SDL_SCANCODE_SPACE) {
        PortEditorStartCapture(s);
    } else if (key == SDL_SCANCODE_DOWN || key == SDL_SCANCODE_UP) {
        // Up adds 8 instead of subtracting 1, so row 0 wraps to 8 without a negative remainder.
        s.row = (s.row + (key == SDL_SCANCODE_DOWN ? 1 : EDITOR_ROWS - 1)) % EDITOR_ROWS;
    } else if (key == SDL_SCANCODE_RIGHT || key == SDL_SCANCODE_LEFT) {
        move_column(s, key == SDL_SCANCODE_RIGHT ? 1 : -1);
    }
}

static void key_down(EditorState &s, const SDL_KeyboardEvent &k)
{
    // Handled before capturing, so Esc can never be captured as a binding.
    if (k.scancode == SDL_SCANCODE_ESCAPE) {
        // Must be read before end_questions clears it. An open conflict is covered by capturing,
        // so Esc closes the editor only when nothing is pending.
        bool was_busy = s.capturing || s.reset_pending;
        end_questions(s);
        if (!was_busy) s.closing = true;
    } else if (s.reset_pending || s.conflict_row >= 0) {
        if (k.scancode == SDL_SCANCODE_RETURN) confirm_question(s);
    } else if (s.capturing) {
        const char *name = SDL_GetScancodeName(k.scancode);
        // A key without a name is not taken, nor is any key while a gamepad button is awaited; the
        // capture goes on.
        if (s.column != 2 && name && *name) capture(s, (int32_t)k.scancode);
    } else {
        idle_key(s, k.scancode, k.mod);
    }
}

// The id of the element under the point or of its nearest ancestor with one.
static std::string id_at(const EditorState &s, Rml::Vector2f point)
{
    if (!s.context) return "";
    for (Rml::Element *e = s.context->GetElementAtPoint(point); e; e = e->GetParentNode())
        if (!e->GetId().empty()) return e->GetId();
    return "";
}

static void click_id(EditorState &s, const std::string &id, bool right)
{
    // A click on the bare panel leaves an open question or capture as it is.
    if (id.empty() || id == "panel") return;
    bool key_cell = id.rfind("key", 0) == 0;
    if (right && !key_cell) return;
    // While a question is open, "save" and "cancel" act as its yes and no. During a plain capture
    // "save" falls through: the capture ends, then the table is saved.
    if (id == "save" && (s.reset_pending || s.conflict_row >= 0)) {
        confirm_question(s);
        return;
    }
    if (id == "cancel" && (s.reset_pending || s.capturing)) {
        end_questions(s);
        return;
    }
    end_questions(s);
    if (id == "save") {
        PortEditorSave(s);
    } else if (id == "reset") {
        s.reset_pending = true;
        s.note = "Restore both players and all hotkeys? Enter to reset, Esc to cancel.";
    } else if (id == "cancel") {
        s.closing = true;
    } else if (id.size() == 4 && id.rfind("tab", 0) == 0 && id[3] >= '0' && id[3] < '0' + EDITOR_TABS) {
        select_tab(s, id[3] - '0');
    } else if (key_cell && id.size() == 5 && id[3] >= '0' && id[3] < '0' + EDITOR_ROWS && id[4] >= '0' &&
               id[4] < (s.tab == 2 ? '1' : '0' + EDITOR_COLUMNS)) {
        // The id's digits are row and column, checked above: "key42" is row 4, column 2, which tab
        // 2 refuses because it accepts column 0 only.
        s.row = id[3] - '0';
        s.column = id[4] - '0';
        if (right)
            PortEditorClearCell(s);
        else
            PortEditorStartCapture(s);
    }
}

static void mouse_down(EditorState &s, const SDL_MouseButtonEvent &b)
{
    // Several events can be handled between two draws, so the markup and layout are brought up to
    // date before the hit test; otherwise the click could meet elements of an earlier state.
    if (s.rebuild) PortControlsEditorBuild(s);
    s.rebuild = false;
    if (s.context) s.context->Update();
    Rml::Vector2f point;
    if (!PortEditorMapMouse(s.window, b.x, b.y, &point)) return;
    click_id(s, id_at(s, point), b.button == SDL_BUTTON_RIGHT);
}

static void mouse_motion(EditorState &s, const SDL_MouseMotionEvent &m)
{
    Rml::Vector2f point;
    if (!s.context || !PortEditorMapMouse(s.window, m.x, m.y, &point)) return;
    Rml::Element *before = s.context->GetHoverElement();
    s.context->ProcessMouseMove((int)point.x, (int)point.y, 0);
    // Moves within one element cost no new picture.
    if (s.context->GetHoverElement() != before) s.redraw = true;
}

static bool for_editor_window(const EditorState &s, const SDL_Event &e)
{
    SDL_Window *window = SDL_GetWindowFromEvent(&e);
    return !s.window || window == s.window;
}

// Quit and gamepad events come before the window check, which would drop gamepad events because
// they belong to no window.
void PortEditorHandleEvent(EditorState &s, const SDL_Event &e)
{
    if (e.type == SDL_EVENT_QUIT || e.type == SDL_EVENT_WINDOW_CLOSE_REQUESTED) {
        // The quit is queued again for whoever reads events after the editor. Setting closing
        // stops the editor's own loop from polling it back.
        SDL_Event quit = {};
        quit.type = SDL_EVENT_QUIT;
        SDL_PushEvent(&quit);
        s.closing = true;
    } else if (e.type == SDL_EVENT_GAMEPAD_ADDED || e.type == SDL_EVENT_GAMEPAD_REMOVED) {
        RemoveGamepad(&e);
    } else if (e.type == SDL_EVENT_GAMEPAD_BUTTON_DOWN) {
        // Once a conflict is being asked about, further buttons are ignored, so the question keeps
        // its subject.
        if (s.capturing && s.column == 2 && s.conflict_row < 0 && e.gbutton.button <= 25) capture(s, e.gbutton.button);
        s.rebuild = true;
    } else if (!for_editor_window(s, e)) {
        return;
    } else if (e.type == SDL_EVENT_KEY_DOWN) {
        // Without this, holding the Enter that starts a capture would bind Enter at its first
        // repeat.
        if (e.key.repeat) return;
        key_down(s, e.key);
        s.rebuild = true;
    } else if (e.type == SDL_EVENT_MOUSE_MOTION) {
        mouse_motion(s, e.motion);
    } else if (e.type == SDL_EVENT_MOUSE_BUTTON_DOWN) {
        mouse_down(s, e.button);
        s.rebuild = true;
    } else if (e.type == SDL_EVENT_WINDOW_EXPOSED || e.type == SDL_EVENT_WINDOW_PIXEL_SIZE_CHANGED ||
               e.type == SDL_EVENT_WINDOW_RESTORED) {
        // The markup is unchanged, so drawing again is enough.
        s.redraw = true;
    }
}

EditorOverlay PortEditorOverlayRect(int w, int h)
{
    // The tighter side decides: 1280 x 720 gives min(1.78, 1.09) * 0.94 = 1.025, so a 738 x 676
    // overlay at 271, 22.
    double s = std::min((double)w / EDITOR_DESIGN_WIDTH, (double)h / EDITOR_DESIGN_HEIGHT) * 0.94;
    // At least 1, as PortEditorMapPoint divides by these sizes.
    int ow = std::max(1, (int)(s * EDITOR_DESIGN_WIDTH)), oh = std::max(1, (int)(s * EDITOR_DESIGN_HEIGHT));
    return {(w - ow) / 2, (h - oh) / 2, ow, oh};
}

Rml::Vector2f PortEditorMapPoint(int ww, int wh, int pw, int ph, float x, float y)
{
    EditorOverlay o = PortEditorOverlayRect(pw, ph);
    // Points become pixels, then lose the overlay's offset, halved in integers just as the
    // rectangle was. With 1280 x 720 in both units, x = 640 gives 1440 * (640 - 271) / 738 = 720,
    // the middle. Points outside the overlay are not clamped.
    double cx = 1440.0 * ((double)pw * x / ww - (pw - o.w) / 2) / o.w;
    double cy = 1320.0 * ((double)ph * y / wh - (ph - o.h) / 2) / o.h;
    return Rml::Vector2f((float)cx, (float)cy);
}

bool PortEditorMapMouse(SDL_Window *window, float x, float y, Rml::Vector2f *out)
{
    int ww = 0, wh = 0, pw = 0, ph = 0;
    if (!window || !SDL_GetWindowSize(window, &ww, &wh) || !SDL_GetWindowSizeInPixels(window, &pw, &ph)) return false;
    // Both are divisors in the mapping. On false, *out is left untouched.
    if (ww <= 0 || wh <= 0) return false;
    *out = PortEditorMapPoint(ww, wh, pw, ph, x, y);
    return true;
}
