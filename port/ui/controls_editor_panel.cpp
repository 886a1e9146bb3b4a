// The panel's markup and the texts it shows.
#include "port/ui/controls_editor.h"

#include <cctype>

// The index is the tab number held in EditorState; tab 2 is the hotkey page, which
// PortEditorPanelRml lays out differently from the two player pages.
static const char *const k_tab_names[EDITOR_TABS] = {"PLAYER 1", "PLAYER 2", "HOTKEYS"};
// Indexed by the row within the hotkey tab, so the order has to follow that tab's part of
// k_control_labels.
static const char *const k_hotkey_details[EDITOR_ROWS] = {
    "Open the arcade test menu", "Add a service credit", "Write the current state to disk", "Restore the saved state",
    "Toggle the frame limiter",  "Switch display mode",  "Show or hide video memory",       "Exit the game",
    "Open or close this menu",
};
static const char k_default_hint[] =
    "Click or Enter to bind   /   Right-click to clear   /   Tab to switch   /   Esc to cancel";

// Leaves `out` empty when nothing is bound, which add_cell and cell_text rely on to mark the cell
// and print "Unbound". Columns 0 and 1 read the two keyboard keys and column 2 the gamepad button.
void PortEditorKeyLabel(std::string &out, const ControlBinding &b, int column)
{
    out.clear();
    if (column == 2) {
        const char *name = b.pad_button >= 0 ? SDL_GetGamepadStringForButton((SDL_GamepadButton)b.pad_button) : nullptr;
        if (!name || !*name) return;
        out = name;
        // SDL's short names for the direction buttons start with "dp", so "dpup" becomes "D-pad
        // up". Other names only get a capital, as in "start" to "Start".
        if (out.size() >= 2 && out[0] == 'd' && out[1] == 'p') out = "D-pad " + out.substr(2);
        out[0] = (char)toupper((unsigned char)out[0]);
        return;
    }
    int32_t key = column == 0 ? b.key : b.alternate_key;
    // SDL would call this key "Return"; the hint line says Enter, so the cell does too.
    if (key == SDL_SCANCODE_RETURN) {
        out = "Enter";
    } else if (key > 0 && key < SDL_SCANCODE_COUNT) {
        out = SDL_GetScancodeName((SDL_Scancode)key);
    }
}

// Here `row` counts through all tabs, like the index into k_control_labels, not within one tab.
// Rows from ROW_TEST on get no player prefix, and a row out of range gives an empty label.
void PortEditorActionLabel(std::string &out, int row)
{
    out.clear();
    if (row < 0 || row >= CONTROL_ROWS) return;
    if (row < ROW_P2_FIRST)
        out = "P1 ";
    else if (row < ROW_TEST)
        out = "P2 ";
    out += k_control_labels[row];
}

// Key names such as "Keypad <" would otherwise be parsed as markup. Working one character at a
// time keeps the ampersand of a finished "&lt;" from being escaped again.
static std::string escape(const std::string &text)
{
    std::string out;
    for (char c : text) {
        switch (c) {
        case '"': out += "&quot;"; break;
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

// Picks the text by priority: a conflict first, then the capture prompt, then the stored label.
// The first two apply to the focused cell alone.
static std::string cell_text(const EditorState &s, int column, const std::string &label, bool focused)
{
    // The focused cell shows the binding of the row it clashes with. conflict_row indexes `work`
    // directly, so that row may belong to another tab.
    if (focused && s.conflict_row >= 0) {
        std::string conflicting;
        PortEditorKeyLabel(conflicting, s.work[s.conflict_row], s.conflict_column);
        return conflicting;
    }
    if (focused && s.capturing) return column == 2 ? "Press button" : "Press key";
    return label.empty() ? "Unbound" : label;
}

// The id joins row and column, so row 3, column 1 is "key31". Ids repeat from tab to tab, which
// works because one tab's rows are in the markup at a time.
static void add_cell(std::string &rml, const EditorState &s, int row, int column)
{
    std::string label;
    PortEditorKeyLabel(label, s.work[s.tab * EDITOR_ROWS + row], column);
    bool focused = row == s.row && column == s.column;
    rml += "<div id=\"key" + std::to_string(row) + std::to_string(column) + "\" class=\"key";
    // This class follows the stored binding, not the displayed text, so an unbound cell keeps it
    // while it shows "Press key".
    if (label.empty()) rml += " empty";
    if (focused) rml += " focus";
    if (focused && s.capturing) rml += " capture";
    rml += "\">" + escape(cell_text(s, column, label, focused)) + "</div>";
}

static void add_header(std::string &rml, bool hotkeys)
{
    rml += "<div class=\"row small\"><div class=\"label\">ACTION</div>";
    rml += hotkeys ? "<div class=\"column\">SHORTCUT</div><div class=\"detail\">FUNCTION</div>"
                   : "<div class=\"column\">PRIMARY</div><div class=\"column\">ALTERNATE</div>"
                     "<div class=\"column\">GAMEPAD</div>";
    rml += "</div>";
}

static void add_row(std::string &rml, const EditorState &s, int row, bool hotkeys)
{
    rml +=
        row == s.row ? "<div class=\"row current\"><div class=\"label\">" : "<div class=\"row\"><div class=\"label\">";
    // Hotkey rows are numbered from "01". Player rows use an image named "icon" plus the row,
    // which Renderer::LoadTexture resolves without touching a file.
    if (hotkeys)
        rml += "<span class=\"number\">0" + std::to_string(row + 1) + "</span>";
    else
        rml += "<img class=\"icon\" src=\"icon" + std::to_string(row) + "\"/>";
    rml += "<span>" + escape(k_control_labels[s.tab * EDITOR_ROWS + row]) + "</span></div>";
    // Hotkeys have a single keyboard binding, so their other columns are neither drawn nor given
    // ids.
    for (int c = 0; c < (hotkeys ? 1 : EDITOR_COLUMNS); c++) add_cell(rml, s, row, c);
    if (hotkeys) rml += "<div class=\"detail\">" + escape(k_hotkey_details[row]) + "</div>";
    rml += "</div>";
}

// Builds the whole panel as one string from the state and changes nothing in it, so it can be
// called again after any change.
std::string PortEditorPanelRml(const EditorState &s)
{
    bool hotkeys = s.tab == 2;
    std::string rml = "<div class=\"row tabs\">";
    for (int t = 0; t < EDITOR_TABS; t++)
        rml += "<div id=\"tab" + std::to_string(t) + "\" class=\"tab" + (t == s.tab ? " active" : "") + "\">" +
               k_tab_names[t] + "</div>";
    rml += "</div>";
    add_header(rml, hotkeys);
    rml += "<div class=\"list\">";
    for (int r = 0; r < EDITOR_ROWS; r++) add_row(rml, s, r, hotkeys);
    rml += "</div><div class=\"note";
    // A note of the editor's own is styled as an alert and replaces the default hint; a line break
    // in it adds the class for two lines.
    if (!s.note.empty()) rml += " alert";
    if (s.note.find('\n') != std::string::npos) rml += " two";
    rml += "\">" + escape(s.note.empty() ? k_default_hint : s.note) + "</div>";
    return rml;
}

// Call after each state change that should be seen. The panel's old child elements are destroyed,
// so pointers to its tabs or key cells must not be kept across this call.
void PortControlsEditorBuild(EditorState &s)
{
    if (!s.panel) return;
    s.panel->SetInnerRML(PortEditorPanelRml(s));
    // The two buttons lie outside the markup built above, so they are found by id through the
    // document and only relabelled.
    Rml::ElementDocument *doc = s.panel->GetOwnerDocument();
    Rml::Element *save = doc ? doc->GetElementById("save") : nullptr;
    Rml::Element *cancel = doc ? doc->GetElementById("cancel") : nullptr;
    // A pending reset outranks a conflict when both are set.
    if (save) save->SetInnerRML(s.reset_pending ? "Reset all" : s.conflict_row >= 0 ? "Swap" : "Save changes");
    if (cancel) cancel->SetInnerRML(s.capturing || s.reset_pending ? "Back" : "Cancel");
}
