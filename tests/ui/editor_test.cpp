// The editor's steps without a window: labels, the panel's markup, and scripts of keys and
// pad buttons through the event handler.
#include "port/ui/controls_editor.h"
#include "tests/port/rom_test_util.h"
#include "tests/support/reasons.h"
#include "tests/support/small_fs.h"
#include "tests/ui/editor_script.h"
#include "tests/ui/recording_render.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>
#ifndef _WIN32
#include <sys/wait.h>
#endif

// Tests the controls editor in layers: label text, the markup built into a panel element, that
// markup laid out and drawn with the real document, scripts of events, failed saves, and the
// overlay's geometry. The fixtures first copy the defaults into the global ControlBindings, then
// call PortEditorInit, which fills the working copy in state.work from that table. Scripts change
// only the state, and the markup follows only when PortControlsEditorBuild runs again. The save
// tests also switch the preferences folder, which is global too, so they undo that on teardown.
extern const unsigned char skv_controls_document[], skv_font_lato_regular[], skv_font_lato_bold[];
extern const std::size_t skv_controls_document_size, skv_font_lato_regular_size, skv_font_lato_bold_size;

namespace {

TEST(EditorLabels, KeysButtonsAndActions)
{
    // The column picks the field that is named: 0 the key, 1 the alternate key, 2 the pad button.
    // A key of 0 is unbound, but pad button 0 is a real button, so -1 marks no button there.
    // Button 26 is past the accepted range and gets an empty label as well.
    const struct {
        ControlBinding binding;
        int column;
        const char *label;
    } cases[] = {
        {{40, 0, -1}, 0, "Enter"},
        {{0, 0, -1}, 0, ""},
        {{4, 0, -1}, 0, "A"},
        {{4, 224, -1}, 1, "Left Ctrl"},
        {{4, 199, -1}, 1, "Keypad &"},
        {{0, 0, 11}, 2, "D-pad up"},
        {{0, 0, 14}, 2, "D-pad right"},
        {{0, 0, 9}, 2, "Leftshoulder"},
        {{0, 0, 0}, 2, "A"},
        {{0, 0, 4}, 2, "Back"},
        {{0, 0, -1}, 2, ""},
        {{0, 0, 26}, 2, ""},
    };
    for (const auto &c : cases) {
        // Starting from a non-empty string shows that the function replaces the text, and that the
        // unbound cases clear it instead of leaving it alone.
        std::string out = "stale";
        PortEditorKeyLabel(out, c.binding, c.column);
        EXPECT_EQ(out, c.label) << c.binding.key << "/" << c.binding.alternate_key << "/" << c.binding.pad_button;
    }
    // Rows 0 to 8 belong to player 1, 9 to 17 to player 2 and 18 to 26 to the hotkeys, so the
    // cases sit at the edges of each group: row 9 is row 0's action again with the other player's
    // prefix.
    const struct {
        int row;
        const char *label;
    } actions[] = {{0, "P1 Move up"},      {8, "P1 Insert coin"}, {9, "P2 Move up"},
                   {17, "P2 Insert coin"}, {18, "Test switch"},   {26, "Controls"}};
    for (const auto &a : actions) {
        std::string out;
        PortEditorActionLabel(out, a.row);
        EXPECT_EQ(out, a.label);
    }
}

// The panel's markup read back through the document library.
class PanelTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        Rml::SetRenderInterface(&render);
        ASSERT_TRUE(Rml::Initialise());
        context = Rml::CreateContext("panel", Rml::Vector2i(1440, 1320));
        doc = context->LoadDocumentFromMemory("<rml><body><div id=\"panel\"></div><div id=\"cancel\"></div>"
                                              "<div id=\"save\"></div></body></rml>");
        ASSERT_NE(doc, nullptr);
        // Other tests write to this global table, so it goes back to the defaults before
        // PortEditorInit copies it.
        memcpy(ControlBindings, k_default_bindings, sizeof ControlBindings);
        PortEditorInit(state);
        state.panel = doc->GetElementById("panel");
    }
    void TearDown() override
    {
        // The library releases its contexts and geometry during shutdown and may call the render
        // interface for that, so the interface is unset only afterwards. This also ends the life
        // of doc and state.panel.
        Rml::Shutdown();
        Rml::SetRenderInterface(nullptr);
    }
    // Joins the text of the direct children only; text inside nested elements is left out. A
    // missing element gives "(none)", which keeps it apart from one that is there but empty.
    std::string Text(const char *id)
    {
        Rml::Element *e = doc->GetElementById(id);
        if (!e) return "(none)";
        std::string out;
        for (int i = 0; i < e->GetNumChildren(); i++)
            if (auto *t = dynamic_cast<Rml::ElementText *>(e->GetChild(i))) out += t->GetText();
        return out;
    }
    std::string Classes(const char *id)
    {
        Rml::Element *e = doc->GetElementById(id);
        return e ? e->GetClassNames() : "(none)";
    }
    RecordingRender render;
    Rml::Context *context = nullptr;
    Rml::ElementDocument *doc = nullptr;
    EditorState state;
};

TEST_F(PanelTest, PlayerTabWhileCapturing)
{
    // A cell's id is "key", then the row, then the column, so this cursor position is the cell
    // key21. It has no alternate key by default, hence the class "empty" beside "focus" and
    // "capture" below.
    state.row = 2;
    state.column = 1;
    PortEditorStartCapture(state);
    PortControlsEditorBuild(state);
    EXPECT_EQ(Classes("tab0"), "tab active");
    EXPECT_EQ(Classes("tab1"), "tab");
    EXPECT_EQ(Text("tab2"), "HOTKEYS");
    EXPECT_EQ(Classes("key21"), "key empty focus capture");
    EXPECT_EQ(Text("key21"), "Press key");
    EXPECT_EQ(Text("key20"), "Left");
    EXPECT_EQ(Classes("key20"), "key");
    EXPECT_EQ(Text("key01"), "Unbound");
    EXPECT_EQ(Text("key72"), "Start");
    // The two buttons lie outside the panel, yet the build relabels them by state: cancel reads
    // "Back" while a capture or the reset question is open, and "Cancel" when neither is.
    EXPECT_EQ(Text("cancel"), "Back");
    EXPECT_EQ(Text("save"), "Save changes");
    Rml::Element *panel = state.panel;
    // The child order matters to the lookups here: 1 is the header row, 2 the list with nine rows,
    // 3 the note.
    ASSERT_EQ(panel->GetNumChildren(), 4);
    Rml::Element *list = panel->GetChild(2), *note = panel->GetChild(3);
    EXPECT_EQ(list->GetClassNames(), "list");
    ASSERT_EQ(list->GetNumChildren(), 9);
    EXPECT_EQ(list->GetChild(2)->GetClassNames(), "row current");
    Rml::Element *label = list->GetChild(2)->GetChild(0);
    EXPECT_EQ(label->GetChild(0)->GetTagName(), "img");
    // On a player tab a row's label starts with an image named after the row; on the hotkeys tab a
    // number takes its place.
    EXPECT_EQ(label->GetChild(0)->GetAttribute("src", ""), "icon2");
    EXPECT_EQ(note->GetClassNames(), "note alert");
    EXPECT_EQ(static_cast<Rml::ElementText *>(note->GetChild(0))->GetText(),
              "Press a key for P1 Move left. Esc cancels.");
    Rml::Element *header = panel->GetChild(1);
    EXPECT_EQ(header->GetClassNames(), "row small");
    ASSERT_EQ(header->GetNumChildren(), 4);
}

TEST_F(PanelTest, HotkeysTabWithAConflictAndEscapedNames)
{
    state.tab = 2;
    // On tab 2 the cursor's row 2 stands for table row 2 * 9 + 2 = 20, which is this one. The
    // names with & and < come back intact only if the build escapes them when writing markup.
    state.work[ROW_SAVE_STATE].key = 199; // "Keypad &"
    state.row = 2;
    state.capturing = true;
    // Unlike state.row, the conflict's row counts through the whole table, so 4 is a row of player
    // 1 even though the hotkeys tab is open.
    state.conflict_row = 4;
    state.conflict_column = 1;
    state.work[4].alternate_key = 197; // "Keypad <"
    PortControlsEditorBuild(state);
    EXPECT_EQ(Text("key20"), "Keypad <") << "the conflicting cell's label";
    EXPECT_EQ(Text("key21"), "(none)") << "one column on the hotkeys tab";
    EXPECT_EQ(Text("save"), "Swap");
    // A conflict row of -1 means that no question is open; with the capture off too, the cell
    // shows its own key again.
    state.conflict_row = -1;
    state.capturing = false;
    PortControlsEditorBuild(state);
    EXPECT_EQ(Text("key20"), "Keypad &");
    EXPECT_EQ(Text("save"), "Save changes");
    EXPECT_EQ(Text("cancel"), "Cancel");
    // The ninth row of the tab is table row 26. Its number counts from one and is padded to two
    // digits, so index 8 shows as "09".
    Rml::Element *row = state.panel->GetChild(2)->GetChild(8);
    EXPECT_EQ(row->GetChild(0)->GetChild(0)->GetClassNames(), "number");
    EXPECT_EQ(static_cast<Rml::ElementText *>(row->GetChild(0)->GetChild(0)->GetChild(0))->GetText(), "09");
    EXPECT_EQ(row->GetChild(2)->GetClassNames(), "detail");
    EXPECT_EQ(static_cast<Rml::ElementText *>(row->GetChild(2)->GetChild(0))->GetText(), "Open or close this menu");
    Rml::Element *note = state.panel->GetChild(3);
    EXPECT_EQ(note->GetClassNames(), "note");
    EXPECT_EQ(static_cast<Rml::ElementText *>(note->GetChild(0))->GetText(),
              "Click or Enter to bind   /   Right-click to clear   /   Tab to switch   /   Esc to cancel");
    state.reset_pending = true;
    PortControlsEditorBuild(state);
    EXPECT_EQ(Text("save"), "Reset all");
    EXPECT_EQ(Text("cancel"), "Back");
}

// The editor's own document laid out as the editor does it: the header row's label, text alone
// in a flex box, is placed inside it and drawn on every tab.
TEST(EditorDocument, TheHeaderRowShowsActionOnEveryTab)
{
    RecordingRender render;
    Rml::SetRenderInterface(&render);
    ASSERT_TRUE(Rml::Initialise());
    // Both weights are registered under one family name, after the library starts and before the
    // document is laid out. The library keeps using the font bytes, so they must outlive it, as
    // these static arrays do.
    ASSERT_TRUE(Rml::LoadFontFace(Rml::Span<const Rml::byte>(skv_font_lato_regular, skv_font_lato_regular_size), "Lato",
                                  Rml::Style::FontStyle::Normal, Rml::Style::FontWeight::Normal));
    ASSERT_TRUE(Rml::LoadFontFace(Rml::Span<const Rml::byte>(skv_font_lato_bold, skv_font_lato_bold_size), "Lato",
                                  Rml::Style::FontStyle::Normal, Rml::Style::FontWeight::Bold));
    // At twice the design size, as the editor draws it.
    Rml::Context *context =
        Rml::CreateContext("editor", Rml::Vector2i(2 * EDITOR_DESIGN_WIDTH, 2 * EDITOR_DESIGN_HEIGHT));
    // Lengths given in dp are doubled by this ratio, which matches the context made at twice the
    // design size.
    context->SetDensityIndependentPixelRatio(2);
    Rml::ElementDocument *doc =
        context->LoadDocumentFromMemory(std::string((const char *)skv_controls_document, skv_controls_document_size));
    ASSERT_NE(doc, nullptr);
    // A loaded document stays hidden until shown, and a hidden one would give no draws to count.
    doc->Show();
    EditorState state;
    PortEditorInit(state);
    state.panel = doc->GetElementById("panel");
    for (int tab = 0; tab < EDITOR_TABS; tab++) {
        state.tab = tab;
        PortControlsEditorBuild(state);
        // Positions and sizes are valid only after an update has laid out the new markup. The
        // element pointers are fetched again on each pass because the build has rewritten the
        // panel.
        context->Update();
        Rml::Element *label = state.panel->GetChild(1)->GetChild(0), *text = label->GetChild(0);
        ASSERT_EQ(text->GetTagName(), "#text") << tab;
        EXPECT_EQ(static_cast<Rml::ElementText *>(text)->GetText(), "ACTION");
        float left = text->GetAbsoluteLeft(), width = text->GetOffsetWidth();
        // The lower bound catches a text box that collapsed to almost nothing, which would still
        // pass the two checks that it lies inside its label.
        EXPECT_GT(width, 20) << tab;
        EXPECT_GE(left, label->GetAbsoluteLeft()) << tab;
        EXPECT_LE(left + width, label->GetAbsoluteLeft() + label->GetOffsetWidth()) << tab;
        context->Render();
        size_t glyph_vertices = 0;
        // A text's geometry is drawn translated to the element's own position, so comparing
        // translations picks this label's draws out of the whole frame. ACTION has six letters of
        // four vertices each, 24 in all.
        for (const auto &d : render.TakeDraws())
            if (d.translation == Rml::Vector2f(left, text->GetAbsoluteTop()))
                glyph_vertices += render.geometries[d.geometry].vertices.size();
        EXPECT_EQ(glyph_vertices, 4u * 6) << "six glyphs on tab " << tab;
    }
    Rml::Shutdown();
    Rml::SetRenderInterface(nullptr);
}

// ---- Scripts through the event handler ----

std::filesystem::path g_prefs;

// Feeds events straight to the handler with no window and no document. The state lives for a whole
// test, so each script goes on from the cursor, tab and open question that the last one left.
class EditorScriptTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        // The event subsystem alone is enough: no window is opened, but closing the editor's
        // window puts a quit event on SDL's queue.
        SDL_Init(SDL_INIT_EVENTS);
    }
    void SetUp() override
    {
        memcpy(ControlBindings, k_default_bindings, sizeof ControlBindings);
        PortEditorInit(state);
    }
    void Run(std::initializer_list<SDL_Event> events)
    {
        for (const SDL_Event &e : events) {
            PortEditorHandleEvent(state, e);
            // Events after the one that closes the editor are dropped, so a script cannot act on
            // an editor that has ended.
            if (state.closing) break;
        }
    }
    static SDL_Event Key(SDL_Scancode k, SDL_Keymod mod = 0)
    {
        return KeyEvent(0, k, mod);
    }
    EditorState state;
};

TEST_F(EditorScriptTest, EscapeCancelsCaptureThenCloses)
{
    // A fresh state has its cursor on row 0, column 0, so Return starts capturing the key for P1
    // Move up.
    Run({Key(SDL_SCANCODE_RETURN)});
    EXPECT_TRUE(state.capturing);
    EXPECT_EQ(state.note, "Press a key for P1 Move up. Esc cancels.");
    Run({Key(SDL_SCANCODE_ESCAPE)});
    EXPECT_FALSE(state.capturing);
    EXPECT_FALSE(state.closing);
    EXPECT_EQ(state.note, "");
    Run({Key(SDL_SCANCODE_ESCAPE)});
    EXPECT_TRUE(state.closing);
}

TEST_F(EditorScriptTest, TheControlsHotkeyIsCapturedWhileCapturingAndClosesOtherwise)
{
    SDL_Scancode hotkey = (SDL_Scancode)ControlBindings[ROW_CONTROLS_EDITOR].key;
    // During a capture the hotkey is input like any other key. It is already bound in the last
    // row, so the editor asks about a swap instead of closing.
    Run({Key(SDL_SCANCODE_RETURN), Key(hotkey)});
    EXPECT_FALSE(state.closing);
    EXPECT_EQ(state.conflict_row, ROW_CONTROLS_EDITOR);
    EXPECT_EQ(state.note, "Used by Controls. Enter to swap, Esc to cancel.");
    Run({Key(SDL_SCANCODE_RETURN)});
    EXPECT_EQ(state.work[0].key, hotkey);
    EXPECT_EQ(state.work[ROW_CONTROLS_EDITOR].key, k_default_bindings[0].key);
    EXPECT_FALSE(state.capturing);
    // Only the live table counts: the working copy's new hotkey does not close the editor.
    Run({Key(SDL_SCANCODE_UP)});
    EXPECT_FALSE(state.closing);
    Run({Key(hotkey)});
    EXPECT_TRUE(state.closing);
}

TEST_F(EditorScriptTest, AKeyOfTheOtherPlayerAsksAndReturnSwaps)
{
    // Keys are compared across both players and the hotkeys, since one keyboard serves them all;
    // pad buttons are compared only within a player.
    SDL_Scancode p2_up = (SDL_Scancode)k_default_bindings[ROW_P2_FIRST].key;
    Run({Key(SDL_SCANCODE_RETURN), Key(p2_up)});
    EXPECT_EQ(state.note, "Used by P2 Move up. Enter to swap, Esc to cancel.");
    EXPECT_EQ(state.work[0].key, k_default_bindings[0].key) << "nothing assigned before the answer";
    EXPECT_TRUE(state.capturing);
    Run({Key(SDL_SCANCODE_A)});
    EXPECT_EQ(state.conflict_row, ROW_P2_FIRST) << "other keys only redraw";
    Run({Key(SDL_SCANCODE_RETURN)});
    EXPECT_EQ(state.work[0].key, p2_up);
    EXPECT_EQ(state.work[ROW_P2_FIRST].key, k_default_bindings[0].key);
    EXPECT_EQ(state.conflict_row, -1);
    EXPECT_EQ(state.note, "");
}

TEST_F(EditorScriptTest, ConflictsFindTheLastMatchAndEscapeKeepsTheCells)
{
    // Alternate key of P1 Button A is Left Ctrl; bind Left Ctrl also as hotkey 18's key.
    state.work[ROW_TEST].key = SDL_SCANCODE_LCTRL;
    // Down moves to row 1 before the capture. Left Ctrl is then found twice, at row 4 column 1 and
    // at row 18 column 0, and the later match is the one reported.
    Run({Key(SDL_SCANCODE_DOWN), Key(SDL_SCANCODE_RETURN), Key(SDL_SCANCODE_LCTRL)});
    EXPECT_EQ(state.conflict_row, ROW_TEST) << "the last match in row order";
    EXPECT_EQ(state.conflict_column, 0);
    Run({Key(SDL_SCANCODE_ESCAPE)});
    EXPECT_EQ(state.conflict_row, -1);
    EXPECT_FALSE(state.capturing);
    EXPECT_FALSE(state.closing);
    EXPECT_EQ(state.work[1].key, k_default_bindings[1].key);
    // Within a row the alternate key comes after the primary.
    state.work[5].key = SDL_SCANCODE_K;
    state.work[5].alternate_key = SDL_SCANCODE_L;
    state.work[6].key = SDL_SCANCODE_L;
    state.work[6].alternate_key = SDL_SCANCODE_K;
    // Escape left the cursor on row 1, so this capture is for the same cell. K is the key of row 5
    // and the alternate key of row 6; the search goes on past the first and reports row 6, column
    // 1.
    Run({Key(SDL_SCANCODE_RETURN), Key(SDL_SCANCODE_K)});
    EXPECT_EQ(state.conflict_row, 6);
    EXPECT_EQ(state.conflict_column, 1);
}

TEST_F(EditorScriptTest, PadButtonsCompareWithinThePlayerAndLargeOnesAreIgnored)
{
    // The live table has to change before the second PortEditorInit, as the working copy is taken
    // there. Row 13 is player 2's counterpart of row 4, nine rows further on.
    ControlBindings[13].pad_button = 3; // player 2's A on button 3
    PortEditorInit(state);
    // Four steps down reach row 4, and Left wraps from column 0 to column 2, the pad button.
    Run({Key(SDL_SCANCODE_DOWN), Key(SDL_SCANCODE_DOWN), Key(SDL_SCANCODE_DOWN), Key(SDL_SCANCODE_DOWN),
         Key(SDL_SCANCODE_LEFT), Key(SDL_SCANCODE_RETURN)});
    ASSERT_EQ(state.column, 2);
    EXPECT_EQ(state.note, "Press a gamepad button. Esc cancels.");
    Run({PadButton(26), Key(SDL_SCANCODE_Q)});
    EXPECT_TRUE(state.capturing) << "a button above 25 and a key leave the capture on";
    EXPECT_EQ(state.work[4].pad_button, 0);
    // Nobody within player 1 uses button 3, so it is assigned at once and the capture ends without
    // a question.
    Run({PadButton(3)});
    EXPECT_FALSE(state.capturing);
    EXPECT_EQ(state.work[4].pad_button, 3) << "player 2's use of it is not a conflict";
    EXPECT_EQ(state.work[13].pad_button, 3);
    // Button 12 belongs to row 1. The swap confirmed below gives 12 to row 4 and hands row 4's
    // current button, 3, to row 1, not its default of 0.
    Run({Key(SDL_SCANCODE_RETURN), PadButton(12)});
    EXPECT_EQ(state.conflict_row, 1) << "player 1's own Move down";
    Run({PadButton(14)});
    EXPECT_EQ(state.conflict_row, 1) << "no new capture while a question is open";
    Run({Key(SDL_SCANCODE_RETURN)});
    EXPECT_EQ(state.work[4].pad_button, 12);
    EXPECT_EQ(state.work[1].pad_button, 3);
}

TEST_F(EditorScriptTest, ResetAsksFirst)
{
    state.work[0].key = SDL_SCANCODE_W;
    state.work[ROW_QUIT].key = SDL_SCANCODE_F12;
    state.reset_pending = true;
    // Escape answers only the question: the editor stays open and the unsaved edits are kept.
    Run({Key(SDL_SCANCODE_ESCAPE)});
    EXPECT_FALSE(state.reset_pending);
    EXPECT_FALSE(state.closing);
    EXPECT_EQ(state.work[0].key, SDL_SCANCODE_W);
    state.reset_pending = true;
    // Return confirms the reset, which restores the whole working copy and not just the tab in
    // view: both the edit in row 0 and the one to the quit hotkey are gone.
    Run({Key(SDL_SCANCODE_TAB), Key(SDL_SCANCODE_RETURN)});
    EXPECT_EQ(memcmp(state.work, k_default_bindings, sizeof state.work), 0) << "hotkeys included";
    EXPECT_EQ(state.tab, 0) << "Tab only redraws while the question is open";
}

TEST_F(EditorScriptTest, MovingWrapsAndTheHotkeysTabHasOneColumn)
{
    Run({Key(SDL_SCANCODE_UP)});
    EXPECT_EQ(state.row, 8);
    Run({Key(SDL_SCANCODE_DOWN)});
    EXPECT_EQ(state.row, 0);
    Run({Key(SDL_SCANCODE_LEFT)});
    EXPECT_EQ(state.column, 2);
    Run({Key(SDL_SCANCODE_RIGHT)});
    EXPECT_EQ(state.column, 0);
    // Shift+Tab goes backwards and wraps from tab 0 to tab 2. The cursor was at row 1, column 1
    // and returns to the start, as a column kept from a player tab may not exist here.
    Run({Key(SDL_SCANCODE_DOWN), Key(SDL_SCANCODE_RIGHT), Key(SDL_SCANCODE_TAB, SDL_KMOD_LSHIFT)});
    EXPECT_EQ(state.tab, 2);
    EXPECT_EQ(state.row, 0);
    EXPECT_EQ(state.column, 0);
    Run({Key(SDL_SCANCODE_RIGHT), Key(SDL_SCANCODE_LEFT), Key(SDL_SCANCODE_LEFT)});
    EXPECT_EQ(state.column, 0);
    Run({Key(SDL_SCANCODE_TAB)});
    EXPECT_EQ(state.tab, 0);
    Run({Key(SDL_SCANCODE_TAB), Key(SDL_SCANCODE_TAB)});
    EXPECT_EQ(state.tab, 2);
    // From tab 2 a handled Tab would wrap to tab 0, so staying on 2 shows that the held key was
    // skipped.
    SDL_Event repeat = Key(SDL_SCANCODE_TAB);
    repeat.key.repeat = true;
    Run({repeat});
    EXPECT_EQ(state.tab, 2) << "repeats are ignored";
}

TEST_F(EditorScriptTest, ClearingUnbindsKeysAndButtons)
{
    // Backspace clears the key in column 0 and Delete the button in column 2, each to its own
    // unbound value, 0 and -1. The other 26 rows must stay as they were.
    Run({Key(SDL_SCANCODE_BACKSPACE), Key(SDL_SCANCODE_RIGHT), Key(SDL_SCANCODE_RIGHT), Key(SDL_SCANCODE_DELETE)});
    EXPECT_EQ(state.work[0].key, 0);
    EXPECT_EQ(state.work[0].pad_button, -1);
    EXPECT_EQ(memcmp(&state.work[1], &k_default_bindings[1], sizeof(ControlBinding) * 26), 0);
}

TEST_F(EditorScriptTest, SavingWithoutAPreferencesFolderKeepsTheEditorOpen)
{
    // The expected note depends on there being no controls path, so the test checks that first.
    // EditorSaveTest sets one and takes it away again in its teardown.
    ASSERT_STREQ(PortControlsPath(), "") << "this test runs without loading the controls file";
    Run({Key(SDL_SCANCODE_S, SDL_KMOD_LCTRL)});
    EXPECT_FALSE(state.closing);
    EXPECT_EQ(state.note, "Could not save controls.cfg: the preferences folder could not be made.");
    Run({Key(SDL_SCANCODE_S, SDL_KMOD_RGUI)});
    EXPECT_FALSE(state.closing);
    Run({Key(SDL_SCANCODE_S)});
    EXPECT_FALSE(state.closing) << "S alone is no command";
}

// Saves into a preferences folder of the test's own; afterwards there is none again.
class EditorSaveTest : public EditorScriptTest {
  protected:
    // Members are initialised in the order they are declared, so dir has to come before folder,
    // which is built from it.
    TempDir dir;
    std::string folder = dir / "skv";
    void SetUp() override
    {
        EditorScriptTest::SetUp();
        std::filesystem::create_directories(folder);
        SetPreferenceHome(dir.path);
        // The path of the controls file is worked out on loading, so the load must follow the
        // change of home.
        PortControlsLoad();
    }
    void TearDown() override
    {
        // /dev/null is not a folder, so nothing can be created below it. Loading again then leaves
        // later tests without a path to save to.
        SetPreferenceHome("/dev/null/none");
        PortControlsLoad();
    }
    // For saves that are expected to fail: an editor that closes has saved, which fails the test
    // with the captured stderr as its message. The returned note is what the user would read.
    std::string save()
    {
        std::string err = CaptureStderrOf([&] { Run({Key(SDL_SCANCODE_S, SDL_KMOD_LCTRL)}); });
        EXPECT_FALSE(state.closing) << err;
        return state.note;
    }
#ifndef _WIN32
    // As a user who may not create files in the folder: as root, in a child that gave root up.
    std::string save_without_rights()
    {
        if (geteuid() != 0) {
            // Without the write right no file can be created in the folder, though its files can
            // still be looked up. The right comes back afterwards so that the folder can be
            // emptied.
            chmod(folder.c_str(), 0555);
            std::string note = save();
            chmod(folder.c_str(), 0755);
            return note;
        }
        // Permission bits do not hold root back, so the save has to run as another user. That user
        // must be able to pass through the temporary folder to reach the one inside, which still
        // belongs to root.
        chmod(dir.path.c_str(), 0755);
        int pipe_ends[2];
        if (pipe(pipe_ends) != 0) return "no pipe";
        pid_t child = fork();
        if (child == 0) {
            close(pipe_ends[0]);
            // The group goes first: once the user id is given up, the process may no longer change
            // its group.
            if (setgid(65534) != 0 || setuid(65534) != 0) _exit(1);
            std::string note = save();
            // _exit ends the child without running the test program's exit handlers a second time.
            // The note goes back through the pipe, as the child's copy of the state is lost with
            // it.
            _exit(write(pipe_ends[1], note.data(), note.size()) == static_cast<ssize_t>(note.size()) ? 0 : 1);
        }
        // The parent's own copy of the write end must be closed, or the read loop below would
        // never see the end of the data.
        close(pipe_ends[1]);
        std::string note;
        char buffer[256];
        // Reading to the end before waiting means that the child can never block on a full pipe
        // while the parent waits for it.
        for (ssize_t n; (n = read(pipe_ends[0], buffer, sizeof buffer)) > 0;) note.append(buffer, n);
        close(pipe_ends[0]);
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? note : "the child failed";
    }
#endif
};

const char k_folder_note[] = "Could not save controls.cfg. Check that the preferences folder is writable.";

TEST_F(EditorSaveTest, TheFolderIsNamedOnlyWhenItsRightsAreTheReason)
{
    // A folder under the file's name blocks the save while the preferences folder still takes new
    // files, so the bindings end up in controls.cfg.new and the note says so.
    std::filesystem::create_directory(folder + "/controls.cfg");
    EXPECT_EQ(save(),
              "Could not save controls.cfg: " + reason_is_a_folder() + ".\nThe new bindings are in controls.cfg.new.");
    std::filesystem::remove_all(folder + "/controls.cfg");
    // With the old controls.cfg.new still there, the next failed save would choose
    // controls.cfg.new.1 and the expected note would not match.
    std::filesystem::remove(folder + "/controls.cfg.new");
    std::ofstream(folder + "/controls.cfg") << "skv-controls-v2\n";
    chmod((folder + "/controls.cfg").c_str(), 0444);
    EXPECT_EQ(save(),
              "Could not save controls.cfg: " + reason_denied() + ".\nThe new bindings are in controls.cfg.new.")
        << "the file is read-only, not the folder";
    std::filesystem::remove(folder + "/controls.cfg.new");
    // Windows removes no read-only file.
    chmod((folder + "/controls.cfg").c_str(), 0644);
    std::filesystem::remove(folder + "/controls.cfg");
#ifndef _WIN32 // a folder closed to new files needs another user there; Windows' rights are its ACLs
    EXPECT_EQ(save_without_rights(), k_folder_note);
#endif
}

TEST_F(EditorSaveTest, AFullOrReadOnlyFileSystemIsTold)
{
    // One small file system is put over the preferences folder itself, the other at the same
    // subfolder of a second home. Where they cannot be mounted, the test is skipped.
    SmallFs full(folder, false), read_only(dir / "read-only/skv", true);
    if (!full.mounted || !read_only.mounted) GTEST_SKIP() << full.why;
    ASSERT_TRUE(full.fill());
    // On a full disk the bindings cannot be kept beside the file either, so the note names no
    // second file.
    EXPECT_EQ(save(), "Could not save controls.cfg: " + reason_disk_full() + ".");
    // The home is the parent of the mounted folder, because the editor's own subfolder, skv, is
    // added to it.
    SetPreferenceHome(dir / "read-only");
    PortControlsLoad();
    EXPECT_EQ(save(), k_folder_note);
}

// Each failed save keeps its bindings beside the file in a file of its own, which the note
// names; none is removed for a later one: they are the user's.
TEST_F(EditorSaveTest, EachFailedSaveKeepsItsBindingsInAFileOfItsOwn)
{
    std::filesystem::create_directory(folder + "/controls.cfg");
    // A different key in each save shows later which save a kept file came from.
    const struct {
        int full_screen_key;
        const char *kept;
    } saves[] = {{68, "controls.cfg.new"}, {69, "controls.cfg.new.1"}};
    for (const auto &c : saves) {
        state.work[ROW_FULL_SCREEN].key = c.full_screen_key;
        EXPECT_EQ(save(), "Could not save controls.cfg: " + reason_is_a_folder() + ".\nThe new bindings are in " +
                              c.kept + ".");
    }
    size_t files = 0;
    for (const auto &e : std::filesystem::directory_iterator(folder)) files += e.path().filename() != "controls.cfg";
    EXPECT_EQ(files, 2u) << "no temporary file is left";
    for (const auto &c : saves) {
        std::ifstream in(folder + "/" + c.kept, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        ControlBinding reread[CONTROL_ROWS];
        // Parsing the kept file back shows that it is a complete table, not a fragment, and that
        // the second save did not overwrite the first one's bindings.
        ASSERT_EQ(PortControlsParse(text.data(), text.size(), reread), 1) << c.kept << ": " << text;
        EXPECT_EQ(reread[ROW_FULL_SCREEN].key, c.full_screen_key) << c.kept;
    }
}

// A controls.cfg that is a link to a read-only file keeps the bindings beside that file: by
// its name alone the user would look for them beside controls.cfg.
TEST_F(EditorSaveTest, BindingsKeptBesideALinksFileAreNamedByTheirWholePath)
{
    namespace fs = std::filesystem;
    const fs::path elsewhere = dir / "elsewhere";
    fs::create_directory(elsewhere);
    // The first target lies in another folder, so the note must give the whole path. The second
    // lies beside the link, where the file name is enough.
    const struct {
        fs::path file;
        std::string shown;
    } cases[] = {
        {elsewhere / "real.cfg", (elsewhere / "real.cfg.new").string()},
        {fs::path(folder) / "real.cfg", "real.cfg.new"},
    };
    for (const auto &c : cases) {
        std::ofstream(c.file) << "skv-controls-v2\n";
        std::error_code ec;
        fs::create_symlink(c.file, folder + "/controls.cfg", ec);
        if (ec || !fs::is_symlink(folder + "/controls.cfg"))
            GTEST_SKIP() << "no symbolic link can be made here (Wine 8 reports one made and makes none)";
        // Windows removes no read-only file: the rights come back before the folder goes.
        fs::permissions(c.file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
        EXPECT_EQ(save(),
                  "Could not save controls.cfg: " + reason_denied() + ".\nThe new bindings are in " + c.shown + ".");
        // The bindings must be beside the link's target, not beside the link.
        EXPECT_TRUE(fs::exists(c.file.string() + ".new")) << c.file;
        // This removes the link and not the file it points to, so the next case can make its own
        // link under the same name.
        fs::remove(folder + "/controls.cfg");
        fs::permissions(c.file, fs::perms::owner_all);
    }
}

TEST_F(EditorScriptTest, ClosingTheWindowEndsTheEditorAndAsksToQuit)
{
    // The queue is emptied first so that the quit found below can only come from this close
    // request, and again at the end so that it does not reach another test.
    SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
    SDL_Event close = {};
    close.type = SDL_EVENT_WINDOW_CLOSE_REQUESTED;
    Run({close});
    EXPECT_TRUE(state.closing);
    SDL_PumpEvents();
    EXPECT_TRUE(SDL_HasEvent(SDL_EVENT_QUIT));
    SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
}

TEST(EditorOverlay, FitsAndCentresInTheWindow)
{
    // The sizes fit 94 percent of the window at 1440 to 1320, cut to whole pixels. In 1280x720 the
    // height limits: 676.8 gives 676, and 676.8 * 1440 / 1320 = 738.3 gives 738. The margins are
    // (1280 - 738) / 2 = 271 and (720 - 676) / 2 = 22. A 1x1 window still gets an overlay of one
    // pixel.
    const struct {
        int w, h;
        EditorOverlay o;
    } cases[] = {
        {1280, 720, {271, 22, 738, 676}},
        {1440, 1320, {43, 40, 1353, 1240}},
        {1280, 960, {148, 29, 984, 902}},
        {1, 1, {0, 0, 1, 1}},
    };
    for (const auto &c : cases) {
        EditorOverlay o = PortEditorOverlayRect(c.w, c.h);
        EXPECT_EQ(o.x, c.o.x) << c.w << "x" << c.h;
        EXPECT_EQ(o.y, c.o.y) << c.w << "x" << c.h;
        EXPECT_EQ(o.w, c.o.w) << c.w << "x" << c.h;
        EXPECT_EQ(o.h, c.o.h) << c.w << "x" << c.h;
    }
}

TEST(EditorOverlay, PointsMapIntoTheContextThroughTheOverlay)
{
    // Each case gives the window's size in points, its size in pixels, a point, and the expected
    // context position. In the second, x = 320 is pixel 640, and (640 - 271) * 1440 / 738 = 720;
    // likewise y = 180 is pixel 360, and (360 - 22) * 1320 / 676 = 660.
    const struct {
        int ww, wh, pw, ph;
        float x, y, cx, cy;
    } cases[] = {
        {1280, 720, 1280, 720, 640, 360, 720, 660}, // the centre
        {640, 360, 1280, 720, 320, 180, 720, 660},  // points are half the pixels
        {1280, 720, 1280, 720, 271, 22, 0, 0},      // the overlay's corner
        {640, 360, 1280, 720, 135.5f, 11, 0, 0},    {1440, 1320, 1440, 1320, 43 + 1353, 40 + 1240, 1440, 1320},
    };
    for (const auto &c : cases) {
        Rml::Vector2f p = PortEditorMapPoint(c.ww, c.wh, c.pw, c.ph, c.x, c.y);
        // One context unit of slack allows for rounding and is still less than a pixel of the
        // 738-wide overlay, which spans about 1.95 units.
        EXPECT_NEAR(p.x, c.cx, 1.0f) << c.ww << "x" << c.wh << " at " << c.x << "," << c.y;
        EXPECT_NEAR(p.y, c.cy, 1.0f) << c.ww << "x" << c.wh << " at " << c.x << "," << c.y;
    }
}

} // namespace
