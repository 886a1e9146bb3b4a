/*
 * Runs the how-to-play courses as a row of lessons, each a short recorded game with pages of text.
 * An odd page step sets a lesson up and the even one after it plays it. Each frame, run_demo_frame
 * advances the game first; then the lesson's own function looks at the held word and at player 1's
 * progress to decide when to turn the page, stop the game or fade out. Demo.step_timer serves both
 * the stops and the final fade, so only one of them can run at a time.
 */
#include "game/attract/demo.h"
#include "game/attract/demo_pieces.h"
#include "game/attract/howto_pages.h"
#include "game/attract/title.h"
#include "game/main/vblank.h"
#include "game/play/play_frame.h"
#include "game/play/play_topout.h"
#include "game/play/player.h"
#include "game/present/fade.h"
#include "quon/libgpu/libgpu.h"

namespace {

// The recorded words of a course keep only the lever and the three buttons.
constexpr uint16_t LESSON_INPUTS = 0xFF9D;

// The values index both k_lessons and k_lesson_steps, so the three must keep one order.
enum Lesson { LESSON_FIRST, LESSON_SECOND, LESSON_THIRD, LESSON_B, LESSONS };

struct LessonFiles {
    const char *input;
    const char *field;
    int sequence;
    uint16_t level;
};
constexpr LessonFiles k_lessons[LESSONS] = {
    {"PLYD00.HEX", "MAP00.DAT", 0, 0},
    {"PLYD01.HEX", "MAP01.DAT", 1, 70},
    {"PLYD03.HEX", "MAP02.DAT", 2, 140},
    {"PLYD02.HEX", nullptr, 3, 40},
};
// The lessons of each course in order.
constexpr Lesson k_course[3] = {LESSON_FIRST, LESSON_SECOND, LESSON_THIRD};
constexpr Lesson k_short_course[2] = {LESSON_FIRST, LESSON_B};

uint16_t &page_step()
{
    return title_word(TITLE_PAGE_STEP);
}

uint16_t &lesson_step()
{
    return title_word(TITLE_DEMO_STEP);
}

const PlayerRecord &player1()
{
    return PlayerRecords[0];
}

// Must match the lengths of k_course and k_short_course, as lesson_at does not check its index.
int lesson_count()
{
    return DemoKind == DEMO_COURSE ? 3 : 2;
}

Lesson lesson_at(int index)
{
    return DemoKind == DEMO_COURSE ? k_course[index] : k_short_course[index];
}

// Page steps: 1 + 2i sets lesson i up, 2 + 2i runs it.
int lesson_index()
{
    // Steps 1 and 2 give lesson 0, 3 and 4 give lesson 1. Step 0 never gets here, because
    // run_demonstration handles it.
    return (page_step() - 1) / 2;
}

// A page stands with the game stopped until the step timer runs out, then stays
// while play goes on.
void show_page(int page)
{
    print_howto_text(page);
    // A timer already at 0 means no stop is running, so the game is left alone.
    if (Demo.step_timer && --Demo.step_timer == 0) demo_unfreeze();
}

// The step's condition held: the next page, the game stopped for `pause` frames.
void next_page(uint16_t pause = 90)
{
    // The timer is counted down by the next step, which therefore has to call show_page or count
    // it itself.
    Demo.step_timer = pause;
    lesson_step()++;
    demo_freeze();
}

// The last page: a fade out over the step timer, without a stop.
void fade_to_end(uint16_t frames)
{
    Demo.step_timer = frames;
    lesson_step()++;
    demo_fade_out(frames);
}

bool step_timer_ran_out()
{
    // The test for 0 comes first to keep the unsigned timer from wrapping. A timer of 20 gives
    // true on the 20th call.
    return Demo.step_timer == 0 || --Demo.step_timer == 0;
}

void next_lesson()
{
    if (lesson_index() + 1 >= lesson_count()) {
        end_demonstration();
        return;
    }
    // From lesson 0 this gives step 3, the set-up of lesson 1. The display stays off until that
    // set-up has loaded its game.
    page_step() = uint16_t(2 * (lesson_index() + 1) + 1);
    SetDispMask(0);
}

void run_first_lesson(uint16_t w)
{
    // Once a stop takes hold, the held word repeats, so a test on `w` sees new input only when
    // play goes on.
    switch (lesson_step()) {
    case 0:
        if (w & (INPUT_LEFT | INPUT_RIGHT)) next_page();
        break;
    case 1:
        show_page(0);
        if (w & INPUT_SHOT1) next_page();
        break;
    case 2:
        show_page(1);
        if (w & INPUT_DOWN) next_page();
        break;
    case 3:
        show_page(2);
        if (player1().sub_state == STEP_LOCK) next_page();
        break;
    case 4:
        // The lock step waits while the hold word is positive: the cleared line stays.
        print_howto_text(3);
        PlayerRecords[0].lock_flash = 1;
        // Counted here instead of in show_page, because the lock hold must be released together
        // with the stop.
        if (step_timer_ran_out()) {
            lesson_step()++;
            demo_unfreeze();
            PlayerRecords[0].lock_flash = 0;
        }
        break;
    case 5:
        show_page(4);
        if (player1().sub_state == STEP_RANKING) next_page(30);
        break;
    case 6:
        show_page(4);
        // show_page has just counted the timer and, at 0, let the game go on, so the fade runs
        // over moving play.
        if (Demo.step_timer == 0) fade_to_end(20);
        break;
    default:
        if (step_timer_ran_out()) next_lesson();
        break;
    }
}

void run_second_lesson(uint16_t)
{
    switch (lesson_step()) {
    case 0:
        show_page(5);
        // Only the low two bits count: a rotation of 2 or 3 turns the page, and so does 6.
        if ((player1().rotation & 3) >= 2) next_page();
        break;
    case 1:
        show_page(6);
        if (player1().pieces_dealt >= 3) fade_to_end(20);
        break;
    default:
        if (step_timer_ran_out()) next_lesson();
        break;
    }
}

void run_third_lesson(uint16_t w)
{
    switch (lesson_step()) {
    case 0: lesson_step() = 1; break;
    case 1:
        Demo.step_timer = 120;
        demo_freeze();
        // Steps 2 to 9 are not used; the default case would take them for the closing fade. From
        // 11, next_page leads to 12, and fade_to_end to 13, which is the default.
        lesson_step() = 10;
        break;
    case 10:
        show_page(8);
        if (player1().pieces_dealt >= 4) lesson_step() = 11;
        break;
    case 11:
        show_page(8);
        if (w & INPUT_LEFT) next_page();
        break;
    case 12:
        show_page(9);
        if (player1().pieces_dealt >= 5) fade_to_end(60);
        break;
    default:
        if (step_timer_ran_out()) next_lesson();
        break;
    }
}

void run_lesson_b(uint16_t)
{
    switch (lesson_step()) {
    case 0:
        if (player1().pieces_dealt >= 2) next_page();
        break;
    case 1:
        show_page(7);
        if (player1().pieces_dealt >= 4) fade_to_end(60);
        break;
    default:
        if (step_timer_ran_out()) next_lesson();
        break;
    }
}

void (*const k_lesson_steps[LESSONS])(uint16_t) = {run_first_lesson, run_second_lesson, run_third_lesson, run_lesson_b};

void set_up_lesson(Lesson lesson)
{
    const LessonFiles &f = k_lessons[lesson];
    const uint8_t *pieces = DemoLessonSequences[f.sequence];
    lesson_step() = 0;
    Demo.step_timer = 0;
    // The first lesson passes no recording because start_demonstration has already loaded it.
    if (lesson == LESSON_FIRST)
        set_up_first_game(false, nullptr, f.field, pieces, DEMO_LESSON_PIECES);
    else
        set_up_next_lesson(f.input, f.field, pieces, f.level);
    // Must follow the set-up, since set_up_first_game clears it.
    Demo.strip_shown = lesson == LESSON_B;
}

} // namespace

void run_course(void)
{
    int index = lesson_index();
    if (index >= lesson_count()) {
        end_demonstration();
        return;
    }
    Lesson lesson = lesson_at(index);
    if (page_step() % 2) {
        uint16_t step = page_step();
        set_up_lesson(lesson);
        if (page_step() != step) return; // its recording could not be read
        // Play starts in the same call as the set-up, so no frame passes without a picture being
        // linked.
        page_step()++;
    }
    uint16_t w = run_demo_frame(LESSON_INPUTS);
    k_lesson_steps[lesson](w);
}
