/*
 * Steps the attract sequence one call at a time: run_attract picks the current page, and that
 * page's function runs one step of it. Page, step, timer and a counter live in title_word words,
 * so progress carries over from call to call and no function here waits for a timer. A page has to
 * be entered at step 0, where it sets itself up, and then counts its timer down through its hold
 * and fade-out steps. end_attract_page clears step and timer, moves the page number on and blanks
 * the display. A page number without a case returns to the reset page.
 */
#include "game/attract/demo.h"
#include "game/attract/title.h"
#include "game/cabinet/eeprom_data.h"
#include "game/cabinet/rom_files.h"
#include "game/cabinet/sound_requests.h"
#include "game/flow/credits.h"
#include "game/main/ram_layout.h"
#include "game/present/fade.h"
#include "game/present/fonts.h"
#include "game/present/text.h"
#include "game/records/ranking_page.h"
#include "game/records/rankings.h"
#include "game/stage/background.h"
#include "port/board_memory.h"
#include "quon/libgpu/libgpu.h"

namespace {

uint16_t &step()
{
    return title_word(TITLE_PAGE_STEP);
}

uint16_t &timer()
{
    return title_word(TITLE_PAGE_TIMER);
}

void fade_in(int frames)
{
    stop_fade();
    start_fade(FADE_UNDARKEN, 0, frames);
}

void fade_out(int frames)
{
    stop_fade();
    start_fade(FADE_DARKEN, 0, frames);
}

// Counts the page timer down; true in the frame it runs out.
bool timer_ran_out()
{
    // Set to 240, this is true on the 240th call. Testing for 0 first keeps the unsigned word from
    // wrapping to 65535, so a spent timer stays true.
    return timer() == 0 || --timer() == 0;
}

void attract_reset_page()
{
    PromptHold = 1;
    // Takes two calls: the first loads the background and moves DemoKind round 0 to 3, the second
    // puts step back to 0, which the logo page needs to begin with its own setup.
    if (step() == 0) {
        stop_fade();
        load_stage_background(-1);
        DemoKind = uint8_t((DemoKind + 1) & 3);
        step() = 1;
        return;
    }
    title_word(TITLE_ATTRACT_PAGE) = ATTRACT_LOGOS;
    step() = 0;
    SetDispMask(1);
}

void logo_page_draw(int page)
{
    if (page < 2)
        draw_logo(page);
    else
        draw_background_picture();
}

} // namespace

void end_attract_page(void)
{
    step() = 0;
    timer() = 0;
    // Pages follow each other in the numeric order of their values, so adding one reaches the next
    // page.
    title_word(TITLE_ATTRACT_PAGE)++;
    SetDispMask(0);
}

void run_attract(void)
{
    uint16_t &page = title_word(TITLE_ATTRACT_PAGE);
    switch (page) {
    case ATTRACT_RESET: attract_reset_page(); break;
    case ATTRACT_LOGOS:
        PromptHold = 1;
        show_logo_pages();
        break;
    case ATTRACT_NOTICE:
        // The skip only changes the page number; the title logos start on the next call, with step
        // still 0.
        if (RegionCode != 1) {
            page = ATTRACT_TITLE_LOGOS;
            break;
        }
        PromptHold = 1;
        show_notice_page();
        break;
    case ATTRACT_TITLE_LOGOS: show_title_logos(); break;
    case ATTRACT_DEMO:
        PromptHold = 1;
        run_demonstration();
        break;
    case ATTRACT_RANKING_PAGE:
        PromptHold = 1;
        show_attract_ranking();
        break;
    case ATTRACT_PAGES: page = ATTRACT_RESET; break;
    default: page = ATTRACT_RESET; break;
    }
}

void show_logo_pages(void)
{
    uint16_t &count = title_word(TITLE_PAGE_COUNT);
    switch (step()) {
    case 0:
        count = 0;
        load_logos();
        show_full_picture();
        step() = 1;
        break;
    case 1:
        timer() = count == 2 ? 300 : 240;
        fade_in(60);
        SetDispMask(1);
        step() = 2;
        break;
    case 2:
        // The timer is read before this call counts it down, so 270 comes up on the 31st call of
        // this step, 30 counts into the last picture's 300.
        if (count == 2 && timer() == 270) queue_music_command(0x409);
        if (timer_ran_out()) {
            timer() = 60;
            fade_out(60);
            step() = 3;
        }
        logo_page_draw(count);
        break;
    case 3:
        logo_page_draw(count);
        if (!timer_ran_out()) break;
        // Counts 1 and 2 go back to step 1 for the next picture; 3 ends the page.
        if (++count > 2) {
            end_attract_page();
            break;
        }
        SetDispMask(0);
        step() = 1;
        break;
    default: end_attract_page(); break;
    }
}

// A notice that cannot be read leaves the page black; nothing is said about it.
void load_notice_image(void)
{
    uint8_t *buffer = ConsoleRamImage + RAM_LOAD_BUFFER;
    int32_t size = -1;
    for (int i = 0; i < ROM_LOAD_TRIES && size < 0; i++) size = load_rom_file(buffer, "TIM/FBI.TIM");
    // The size test comes first, so a failed load never reaches the cast and the upload; a nonzero
    // upload result is treated as a failure as well.
    if (size < 0 || upload_background_picture(buffer, uint32_t(size))) Background.shown = 0;
    setup_background_sprites();
}

void show_notice_page(void)
{
    switch (step()) {
    case 0:
        load_notice_image();
        timer() = 180;
        fade_in(60);
        SetDispMask(1);
        step() = 1;
        break;
    case 1:
        if (timer_ran_out()) {
            timer() = 60;
            step() = 2;
        }
        break;
    case 2:
        if (timer_ran_out()) {
            timer() = 60;
            fade_out(60);
            step() = 3;
        }
        break;
    default:
        if (timer_ran_out()) {
            end_attract_page();
            // Leaves without drawing, since the page is over and the display is off.
            return;
        }
        break;
    }
    draw_stage_background();
}

static void title_logos_fade_out(void)
{
    fade_out(30);
    timer() = 30;
}

void show_title_logos(void)
{
    switch (step()) {
    case 0:
        timer() = 360;
        SetDispMask(1);
        fade_in(30);
        PromptHold = 0;
        load_title_image("TIM/T_ROGO5.TIM");
        load_title_image("TIM/T_ROGO6.TIM");
        build_title_picture();
        step() = 1;
        // The first call also draws and counts, so the 360 calls include it.
        [[fallthrough]];
    case 1:
        link_title_picture();
        draw_rom_text_lines();
        if (timer_ran_out()) {
            title_logos_fade_out();
            // PromptHold is 0 only while the first picture is held; its fade-out and the whole
            // second picture run with it set.
            PromptHold = 1;
            step() = 2;
        }
        break;
    case 2:
        link_title_picture();
        draw_rom_text_lines();
        if (timer_ran_out()) {
            step() = 3;
            SetDispMask(0);
        }
        break;
    case 3:
        timer() = 360;
        fade_in(30);
        SetDispMask(1);
        switch_title_picture();
        step() = 4;
        break;
    case 4:
        link_title_picture();
        if (timer_ran_out()) {
            title_logos_fade_out();
            step() = 5;
        }
        break;
    case 5:
        link_title_picture();
        if (timer_ran_out()) step() = 6;
        break;
    default: end_attract_page(); break;
    }
}

void show_attract_ranking(void)
{
    switch (step()) {
    case 0:
        reset_rankings(1);
        reset_rankings(2);
        reset_ranking_animation();
        timer() = 60;
        fade_in(60);
        SetDispMask(1);
        step() = 1;
        break;
    case 1:
        link_ranking_frame();
        draw_stage_background();
        if (timer_ran_out()) step() = 2;
        break;
    case 2:
        // Nonzero means the ranking screen is still at work; the 300-call hold begins only after
        // it returns 0.
        if (!ranking_screen()) {
            timer() = 300;
            step() = 3;
        }
        break;
    case 3:
        draw_ranking_page();
        if (timer_ran_out()) {
            timer() = 60;
            fade_out(60);
            step() = 4;
        }
        break;
    default:
        draw_ranking_page();
        if (timer_ran_out()) end_attract_page();
        break;
    }
}

// Shown in the first 48 frames of every 64 from the page's start.
static void draw_advertise_text(void)
{
    uint16_t &frames = title_word(TITLE_PAGE_COUNT);
    if ((frames & 63) < 48) draw_text(80, 80, "ADVERTISE DEMO", 0);
    frames++;
}

// No fade brings this page in: whatever darkening the page before left is dropped.
void show_advertise_page(void)
{
    switch (step()) {
    case 0:
        stop_fade();
        timer() = 360;
        // The logo page counts its pictures in this same word, so it is cleared before it counts
        // frames here.
        title_word(TITLE_PAGE_COUNT) = 0;
        SetDispMask(1);
        step() = 1;
        [[fallthrough]];
    case 1:
        draw_advertise_text();
        if (timer_ran_out()) {
            timer() = 60;
            fade_out(60);
            step() = 2;
        }
        break;
    case 2:
        draw_advertise_text();
        if (timer_ran_out()) end_attract_page();
        break;
    default: end_attract_page(); break;
    }
}
