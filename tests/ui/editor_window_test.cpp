// The editor in the real window under a private X server, driven by synthetic SDL events: the
// picture while it is open, and what a script of keys and clicks leaves in controls.cfg.
#include "tests/support/xvfb.h"

#include "platform/sdl3_gpu_platform.h"
#include "platform/sdl3_video.h"
#include "port/controls.h"
#include "port/ui/controls_editor.h"
#include "quon/libgpu/driver.h"
#include "quon/libgpu/libgpu.h"
#include "tests/ui/editor_script.h"
#include "tests/ui/recording_render.h"
#include "tests/video/x_screenshot.h"

#include <gtest/gtest.h>
#include <png.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#ifdef _WIN32
#include "tests/support/window_keys.h"
#endif

extern const unsigned char skv_controls_document[], skv_font_lato_regular[];
extern const std::size_t skv_controls_document_size, skv_font_lato_regular_size;

namespace {

namespace fs = std::filesystem;

fs::path g_home;

void SetEnv(const char *name, const std::string &value)
{
    setenv(name, value.c_str(), 1);
    SDL_SetEnvironmentVariable(SDL_GetEnvironment(), name, value.c_str(), true);
}

Screenshot Grab(void)
{
    return GrabWindow(VideoPlatform.window);
}

bool WritePng(const char *path, const Screenshot &shot)
{
    std::vector<uint8_t> rgb((size_t)shot.w * shot.h * 3);
    for (size_t i = 0; i < shot.rgb.size(); i++) {
        rgb[i * 3] = (uint8_t)(shot.rgb[i] >> 16);
        rgb[i * 3 + 1] = (uint8_t)(shot.rgb[i] >> 8);
        rgb[i * 3 + 2] = (uint8_t)shot.rgb[i];
    }
    png_image image;
    memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = (png_uint_32)shot.w;
    image.height = (png_uint_32)shot.h;
    image.format = PNG_FORMAT_RGB;
    return png_image_write_to_file(&image, path, 0, rgb.data(), 0, nullptr) != 0;
}

std::string ReadFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

SDL_WindowID WindowId(void)
{
    return SDL_GetWindowID(VideoPlatform.window);
}

class EditorWindowTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        ASSERT_GE(TestXvfbStart(), 0);
        g_home = fs::temp_directory_path() / ("skv_editor_" + std::to_string(getpid()));
        fs::create_directories(g_home);
        SetEnv("XDG_DATA_HOME", g_home.string());
        Quon_VideoInstall();
        ResetGraph(0);
        Quon_VideoSetVsyncMode(VSYNC_OFF_LIMITED);
        Quon_GpuDisplayCommand(0x08000001);
        Quon_GpuDisplayCommand(0x06000000 | 608 | 3168 << 12);
        Quon_GpuDisplayCommand(0x05000000);
        Quon_GpuDisplayCommand(0x03000000);
        for (int i = 0; i < 5; i++) WaitVerticalBlank(0);
        PortControlsLoad();
    }
    static void TearDownTestSuite()
    {
        std::error_code ec;
        fs::remove_all(g_home, ec);
    }
    void SetUp() override
    {
        ASSERT_TRUE(VideoPlatform.ready) << "the video platform did not start";
        std::error_code ec;
        fs::remove(PortControlsPath(), ec);
        PortControlsLoad();
    }
};

// Waits until the window shows the editor's dark backdrop at the overlay's centre.
Screenshot WaitForEditor(void)
{
    Screenshot shot;
    for (int i = 0; i < 200; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        shot = Grab();
        if (shot.w > 0 && shot.At(shot.w / 2, shot.h * 3 / 4) != 0) break;
    }
    return shot;
}

Rml::Vector2f PixelOf(const char *id);

TEST_F(EditorWindowTest, OpenEditorIsShownOverTheGameAndEscapeClosesIt)
{
    Screenshot shot;
    std::thread watcher([&shot]() {
        shot = WaitForEditor();
        SDL_Event e = KeyEvent(WindowId(), SDL_SCANCODE_ESCAPE);
        SDL_PushEvent(&e);
    });
    PortControlsEditor(VideoPlatform.window);
    watcher.join();
    ASSERT_GT(shot.w, 0);
    EXPECT_TRUE(WritePng("editor_open.png", shot));
    EditorOverlay o = PortEditorOverlayRect(shot.w, shot.h);
    // Outside the overlay the game's black picture; inside, the banner's first band.
    EXPECT_EQ(shot.At(o.x / 2, shot.h / 2), 0u);
    EXPECT_EQ(shot.At(o.x + 4, o.y + 1), 0x10204Au);
    EXPECT_EQ(shot.At(o.x + o.w / 2, o.y + o.h * 3 / 4) != 0, true);
    // The header row's "ACTION", at the start of its label: some of its pixels are light.
    Rml::Vector2f label = PixelOf("header label");
    int light = 0;
    for (int x = o.x; x < (int)label.x; x++)
        for (int y = (int)label.y - 4; y <= (int)label.y + 4; y++) light += (shot.At(x, y) >> 16 & 0xFF) > 0x60;
    EXPECT_GT(light, 10) << "the header's label is drawn";
}

// Where the editor's cells, tabs and buttons are, from the same document laid out offline.
std::map<std::string, Rml::Vector2f> ElementCentres(void)
{
    RecordingRender render;
    render.sizes["marquee"] = {1440, 144};
    for (int i = 0; i < 9; i++) render.sizes["icon" + std::to_string(i)] = {84, 76};
    Rml::SetRenderInterface(&render);
    Rml::Initialise();
    Rml::LoadFontFace(Rml::Span<const Rml::byte>(skv_font_lato_regular, skv_font_lato_regular_size), "Lato",
                      Rml::Style::FontStyle::Normal);
    Rml::Context *context = Rml::CreateContext("offline", Rml::Vector2i(1440, 1320));
    context->SetDensityIndependentPixelRatio(2);
    Rml::ElementDocument *doc =
        context->LoadDocumentFromMemory(std::string((const char *)skv_controls_document, skv_controls_document_size));
    doc->Show();
    EditorState state;
    PortEditorInit(state);
    state.panel = doc->GetElementById("panel");
    PortControlsEditorBuild(state);
    context->Update();
    std::vector<std::string> ids = {"tab0", "tab1", "tab2", "reset", "cancel", "save"};
    for (int r = 0; r < 9; r++)
        for (int c = 0; c < 3; c++) ids.push_back("key" + std::to_string(r) + std::to_string(c));
    std::map<std::string, Rml::Vector2f> centres;
    auto centre = [](Rml::Element *e) {
        return Rml::Vector2f(e->GetAbsoluteLeft() + e->GetOffsetWidth() / 2,
                             e->GetAbsoluteTop() + e->GetOffsetHeight() / 2);
    };
    for (const std::string &id : ids) centres[id] = centre(doc->GetElementById(id));
    centres["header label"] = centre(state.panel->GetChild(1)->GetChild(0));
    Rml::Shutdown();
    Rml::SetRenderInterface(nullptr);
    return centres;
}

// An element's centre in the window's pixels.
Rml::Vector2f PixelOf(const char *id)
{
    static const std::map<std::string, Rml::Vector2f> centres = ElementCentres();
    Rml::Vector2f c = centres.at(id);
    int pw, ph;
    SDL_GetWindowSizeInPixels(VideoPlatform.window, &pw, &ph);
    EditorOverlay o = PortEditorOverlayRect(pw, ph);
    return {c.x * o.w / 1440 + (pw - o.w) / 2, c.y * o.h / 1320 + (ph - o.h) / 2};
}

// A click on an element of the editor, in window points.
SDL_Event Click(const char *id, Uint8 button = SDL_BUTTON_LEFT)
{
    Rml::Vector2f p = PixelOf(id);
    int ww, wh, pw, ph;
    SDL_GetWindowSize(VideoPlatform.window, &ww, &wh);
    SDL_GetWindowSizeInPixels(VideoPlatform.window, &pw, &ph);
    return MouseDown(WindowId(), p.x * ww / pw, p.y * wh / ph, button);
}

SDL_Event Key(SDL_Scancode key, SDL_Keymod mod = 0)
{
    return KeyEvent(WindowId(), key, mod);
}

// Runs the editor over the events; a script that leaves it open is closed after a while.
void RunEditor(const std::vector<SDL_Event> &events)
{
    for (SDL_Event e : events) SDL_PushEvent(&e);
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::thread watchdog([&]() {
        std::unique_lock<std::mutex> lock(m);
        if (cv.wait_for(lock, std::chrono::seconds(30), [&] { return done; })) return;
        ADD_FAILURE() << "the editor did not close";
        for (int i = 0; i < 4; i++) {
            SDL_Event e = KeyEvent(WindowId(), SDL_SCANCODE_ESCAPE);
            SDL_PushEvent(&e);
        }
    });
    PortControlsEditor(VideoPlatform.window);
    {
        std::lock_guard<std::mutex> lock(m);
        done = true;
    }
    cv.notify_one();
    watchdog.join();
}

std::string ControlsText(const ControlBinding table[CONTROL_ROWS])
{
    std::string text = "skv-controls-v2\n";
    for (int r = 0; r < CONTROL_ROWS; r++)
        text += std::to_string(table[r].key) + " " + std::to_string(table[r].alternate_key) + " " +
                std::to_string(table[r].pad_button) + "\n";
    return text;
}

TEST_F(EditorWindowTest, KeysBindAnAlternateAndControlSSaves)
{
    RunEditor({Key(SDL_SCANCODE_DOWN), Key(SDL_SCANCODE_DOWN), Key(SDL_SCANCODE_RIGHT), Key(SDL_SCANCODE_RETURN),
               Key(SDL_SCANCODE_J), Key(SDL_SCANCODE_S, SDL_KMOD_LCTRL)});
    ControlBinding expected[CONTROL_ROWS];
    memcpy(expected, k_default_bindings, sizeof expected);
    expected[2].alternate_key = SDL_SCANCODE_J;
    EXPECT_EQ(ReadFile(PortControlsPath()), ControlsText(expected));
    EXPECT_EQ(ControlBindings[2].alternate_key, SDL_SCANCODE_J) << "a save makes the table live";
}

TEST_F(EditorWindowTest, ClicksCaptureSwapSwitchTabsClearAndSave)
{
    SDL_Scancode p2_up = (SDL_Scancode)k_default_bindings[ROW_P2_FIRST].key;
    RunEditor({Click("key00"), Key(p2_up), Click("save"), Click("tab1"), Click("key10", SDL_BUTTON_RIGHT),
               Click("key21", SDL_BUTTON_RIGHT), Click("tab0"), Click("key00", SDL_BUTTON_RIGHT), Click("save")});
    ControlBinding expected[CONTROL_ROWS];
    memcpy(expected, k_default_bindings, sizeof expected);
    expected[0].key = p2_up;
    expected[ROW_P2_FIRST].key = k_default_bindings[0].key;
    expected[10].key = 0;
    expected[11].alternate_key = 0;
    expected[0].key = 0; // the right click on a key cell clears it
    EXPECT_EQ(ReadFile(PortControlsPath()), ControlsText(expected));
}

TEST_F(EditorWindowTest, ResetAllRestoresEveryRowAfterTheQuestion)
{
    ControlBinding changed[CONTROL_ROWS];
    memcpy(changed, k_default_bindings, sizeof changed);
    changed[0].key = SDL_SCANCODE_W;
    changed[ROW_QUIT].key = SDL_SCANCODE_F12;
    ASSERT_TRUE(PortControlsSave(changed));
    PortControlsLoad();
    RunEditor({Click("reset"), Key(SDL_SCANCODE_ESCAPE), Click("reset"), Key(SDL_SCANCODE_RETURN),
               Key(SDL_SCANCODE_S, SDL_KMOD_LGUI)});
    EXPECT_EQ(ReadFile(PortControlsPath()), ControlsText(k_default_bindings));
    int full, viewer, quit;
    Quon_VideoGetHotkeys(&full, &viewer, &quit);
    EXPECT_EQ(quit, k_default_bindings[ROW_QUIT].key) << "the layer's quit hotkey follows the saved table";
}

TEST_F(EditorWindowTest, CancelDiscardsTheWorkingCopy)
{
    RunEditor({Key(SDL_SCANCODE_RETURN), Key(SDL_SCANCODE_J), Click("cancel")});
    EXPECT_FALSE(fs::exists(PortControlsPath()));
    EXPECT_EQ(memcmp(ControlBindings, k_default_bindings, sizeof ControlBindings), 0);
}

TEST_F(EditorWindowTest, CancelWhileCapturingOnlyEndsTheCapture)
{
    RunEditor(
        {Key(SDL_SCANCODE_RETURN), Click("cancel"), Key(SDL_SCANCODE_RETURN), Key(SDL_SCANCODE_J), Click("save")});
    ControlBinding expected[CONTROL_ROWS];
    memcpy(expected, k_default_bindings, sizeof expected);
    expected[0].key = SDL_SCANCODE_J;
    EXPECT_EQ(ReadFile(PortControlsPath()), ControlsText(expected));
}

TEST_F(EditorWindowTest, ClosingTheWindowEndsTheEditorWithAQuitQueued)
{
    SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
    SDL_Event close = {};
    close.type = SDL_EVENT_WINDOW_CLOSE_REQUESTED;
    close.window.windowID = WindowId();
    RunEditor({Key(SDL_SCANCODE_RETURN), close});
    EXPECT_TRUE(SDL_HasEvent(SDL_EVENT_QUIT));
    EXPECT_FALSE(fs::exists(PortControlsPath()));
    SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
}

// Real input, as the system gives it to the window: through SendInput on Windows, through
// xdotool (the X server's test extension) on Linux. Points are the window's pixels.
#ifdef _WIN32
void *Handle(SDL_Window *window)
{
    return SDL_GetPointerProperty(SDL_GetWindowProperties(window), SDL_PROP_WINDOW_WIN32_HWND_POINTER, nullptr);
}

bool RealFront(SDL_Window *window)
{
    return BringWindowToFront(Handle(window));
}

bool RealKey(SDL_Window *window, char letter)
{
    return PressWindowKey(Handle(window), (unsigned)toupper(letter));
}

bool RealClick(SDL_Window *window, Rml::Vector2f at, int hold_ms)
{
    return ClickWindow(Handle(window), (int)at.x, (int)at.y, hold_ms);
}
#else
std::string XId(SDL_Window *window)
{
    return std::to_string(SDL_GetNumberProperty(SDL_GetWindowProperties(window), SDL_PROP_WINDOW_X11_WINDOW_NUMBER, 0));
}

// The window takes the keyboard's focus first, as a click or a key there would give it.
bool Xdotool(SDL_Window *window, const std::string &commands)
{
    return system(("xdotool windowfocus --sync " + XId(window) + " " + commands + " >/dev/null").c_str()) == 0;
}

bool RealFront(SDL_Window *window)
{
    return Xdotool(window, "");
}

bool RealKey(SDL_Window *window, char letter)
{
    return Xdotool(window, std::string("key ") + letter);
}

bool RealClick(SDL_Window *window, Rml::Vector2f at, int hold_ms)
{
    std::string button = hold_ms ? "mousedown 1 sleep " + std::to_string(hold_ms / 1000.0) + " mouseup 1" : "click 1";
    return Xdotool(window, "mousemove --window " + XId(window) + " " + std::to_string((int)at.x) + " " +
                               std::to_string((int)at.y) + " " + button);
}
#endif

std::atomic<int> g_keys_released;

// Counts the releases SDL has read, on the thread that reads them.
bool CountRelease(void *, SDL_Event *e)
{
    if (e->type == SDL_EVENT_KEY_UP) g_keys_released++;
    return true;
}

// Whether the condition holds within three seconds.
template <class Condition>
bool Soon(Condition done)
{
    for (int i = 0; i < 100 && !done(); i++) std::this_thread::sleep_for(std::chrono::milliseconds(30));
    return done();
}

// Real clicks on "Save changes" after a key is bound, each the first click on it: instant and
// held, with the window kept in front or brought back by the click itself, as when the user
// looked at another window meanwhile. Every one saves and closes the editor. As a user does,
// each round starts once the editor is shown and clicks once the key is in its cell (on
// Windows the focus's messages go before input still waiting, which would move the click).
TEST_F(EditorWindowTest, EveryRealClickOnSaveChangesSavesAtOnce)
{
#ifndef _WIN32
    ASSERT_EQ(system("command -v xdotool >/dev/null 2>&1"), 0) << "xdotool is needed to give real input";
#endif
    SDL_Window *elsewhere = SDL_CreateWindow("elsewhere", 64, 24, 0);
    ASSERT_NE(elsewhere, nullptr) << SDL_GetError();
    SDL_SetWindowPosition(elsewhere, 0, 0);
    SDL_SyncWindow(elsewhere);
    const struct {
        const char *click;
        int hold_ms;
        bool from_elsewhere;
    } clicks[] = {
        {"an instant click", 0, false},
        {"a click held 100 ms", 100, false},
        {"an instant click that brings the window back", 0, true},
        {"a click held 100 ms that brings the window back", 100, true},
    };
    const int rounds = 16;
    std::atomic<int> closed{0};
    std::atomic<bool> stopped{false};
    std::vector<std::string> lost, inputs_failed;
    auto closes = [&closed](int round) { return Soon([&] { return closed.load() > round; }); };
    // Laid out here, as the document library serves one thread at a time.
    const Rml::Vector2f cell = PixelOf("key00"), save = PixelOf("save");
    ASSERT_TRUE(SDL_AddEventWatch(CountRelease, nullptr)) << SDL_GetError();
    std::thread user([&]() {
        SDL_Window *window = VideoPlatform.window;
        // The window is in front before the first round, and the editor has seen it come.
        WaitForEditor();
        RealFront(window);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        for (int round = 0; round < rounds; round++) {
            const auto &c = clicks[round % 4];
            WaitForEditor();
            int released = g_keys_released;
            bool given = RealClick(window, cell, 0) && RealKey(window, round % 2 ? 'j' : 'k') &&
                         Soon([&] { return g_keys_released > released; }) &&
                         (!c.from_elsewhere || RealFront(elsewhere)) && RealClick(window, save, c.hold_ms);
            if (!given) inputs_failed.push_back("round " + std::to_string(round));
            if (closes(round)) continue;
            lost.push_back("round " + std::to_string(round) + ", " + c.click);
            if (RealClick(window, save, 0) && closes(round)) continue;
            for (int i = 0; i < 4; i++) {
                SDL_Event e = KeyEvent(WindowId(), SDL_SCANCODE_ESCAPE);
                SDL_PushEvent(&e);
            }
            if (closes(round)) continue;
            // The rounds end here, with the window's close request as the editor's last way out.
            ADD_FAILURE() << "round " << round << ", " << c.click
                          << ": the editor did not close on a second click or on Escape; no later round ran";
            stopped = true;
            SDL_Event e = {};
            e.type = SDL_EVENT_WINDOW_CLOSE_REQUESTED;
            e.window.windowID = WindowId();
            SDL_PushEvent(&e);
            return;
        }
    });
    std::vector<int> saved;
    for (int round = 0; round < rounds && !stopped; round++) {
        PortControlsEditor(VideoPlatform.window);
        saved.push_back(ControlBindings[0].key);
        closed.store(round + 1);
    }
    user.join();
    // A close request that came after its editor had closed, or the quit it queued, ends here.
    SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
    SDL_RemoveEventWatch(CountRelease, nullptr);
    SDL_DestroyWindow(elsewhere);
    EXPECT_TRUE(inputs_failed.empty()) << "no real input could be given in " << inputs_failed.size() << " rounds";
    std::string lost_list;
    for (const std::string &round : lost) lost_list += "\n  " + round;
    EXPECT_TRUE(lost.empty()) << lost.size() << " of " << rounds << " first clicks did not save:" << lost_list;
    for (int round = 0; round < (int)saved.size(); round++)
        EXPECT_EQ(saved[round], round % 2 ? SDL_SCANCODE_J : SDL_SCANCODE_K) << "round " << round;
}

} // namespace
