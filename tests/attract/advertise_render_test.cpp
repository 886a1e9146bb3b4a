// The advertising page drawn through the real renderer: its blinking line, its length
// and the fade that ends it.
#include "game/attract/title.h"
#include "game/main/game_threads.h"
#include "game/present/fade.h"
#include "game/present/text.h"
#include "quon/libgpu/libgpu.h"
#include "tests/present/render_fixture.h"

#include <cstring>

class AdvertisePage : public PresentRenderTest {
  protected:
    GameThreadRecord record = {};
    void SetUp() override
    {
        PresentRenderTest::SetUp();
        stop_fade();
        CurrentGameThread = &record;
    }
    void TearDown() override
    {
        CurrentGameThread = nullptr;
    }
    static void empty_text()
    {
        Text.menu_count[current_display_index & 1] = 0;
    }
    // One frame of the page, as the main loop links it; true when it showed its line.
    bool page_frame()
    {
        start_next_frame();
        empty_text();
        show_advertise_page();
        bool shown = Text.menu_count[current_display_index & 1] != 0;
        flush_text();
        run_fade();
        return shown;
    }
    // Around the line, in the buffer being built.
    static std::vector<uint16_t> line_area()
    {
        const int16_t *ofs = current_display_buffer->draw.ofs;
        return read_vram(ofs[0] + 72, ofs[1] + 72, 14 * 8 + 16, 24);
    }
    static void clear_screen()
    {
        ClearImage(&current_display_buffer->draw.clip, 0, 0, 0);
    }
};

TEST_F(AdvertisePage, TheLineBlinksFor360FramesThenASixtyFrameFade)
{
    int shown_in_window = 0, frames = 0;
    std::vector<int> per_window;
    while (record.words[TITLE_ATTRACT_PAGE] == 0 && frames < 1000) {
        shown_in_window += page_frame();
        if (++frames % 64 == 0) {
            per_window.push_back(shown_in_window);
            shown_in_window = 0;
        }
        if (frames == 360) {
            EXPECT_EQ(Fade.active, 1) << "the fade out starts in the last frame of the line";
            EXPECT_EQ(Fade.type, FADE_DARKEN);
            EXPECT_EQ(Fade.frames, 60);
        }
        if (frames < 360) {
            EXPECT_EQ(Fade.active, 0) << frames;
        }
    }
    EXPECT_EQ(frames, 420) << "360 frames and a 60-frame fade";
    EXPECT_EQ(record.words[TITLE_PAGE_STEP], 0);
    ASSERT_FALSE(per_window.empty());
    for (int n : per_window) EXPECT_EQ(n, 48) << "48 frames of every 64";
}

TEST_F(AdvertisePage, ItsLineIsTheMenuFontAtEightyEightyInColourZero)
{
    // The same line drawn by the text layer itself, on a black screen.
    start_next_frame();
    clear_screen();
    empty_text();
    draw_text(80, 80, "ADVERTISE DEMO", 0);
    flush_text();
    draw_frame();
    std::vector<uint16_t> want = line_area();
    int lit = 0;
    for (uint16_t c : want) lit += (c & 0x7FFF) != 0;
    ASSERT_GT(lit, 100) << "the reference line is drawn";

    ASSERT_TRUE(page_frame()) << "the page's first frame shows the line";
    clear_screen();
    draw_frame();
    EXPECT_EQ(line_area(), want);
    const int16_t *ofs = current_display_buffer->draw.ofs;
    EXPECT_FALSE(write_vram_png("advertise_page.png", ofs[0], ofs[1], 320, 240, 2).empty());

    // Frames 49 to 64 of every 64 leave the screen black.
    for (int f = 1; f < 48; f++) page_frame();
    ASSERT_FALSE(page_frame());
    clear_screen();
    draw_frame();
    for (uint16_t c : line_area()) ASSERT_EQ(c & 0x7FFF, 0);
}
