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
#include "tests/video/x_screenshot.h"

#include <gtest/gtest.h>
#include <png.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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
    SDL_PropertiesID props = SDL_GetWindowProperties(VideoPlatform.window);
    return GrabXWindow((uint64_t)SDL_GetNumberProperty(props, SDL_PROP_WINDOW_X11_WINDOW_NUMBER, 0));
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
}

} // namespace
