// The sound test: any of the music board's tunes requested by its code, and stopped.
#include "game/cabinet/sound_requests.h"
#include "game/operator/screen_kit.h"
#include "port/music/sound_start.h"

#include <cstdio>

// Turns player 1's presses into an index into a small table of board commands and queues the
// chosen entry, with command 0 as the stop. The index lives in TEST_VALUE between frames, while
// TEST_SCREEN_1 tells the first frame, when the index is zeroed and the sample bank opened. Moving
// comes before requesting, so a direction and SHOT1 in the same frame queue the newly chosen
// entry.
static const uint16_t k_sound_codes[] = {0x408, 0x409, 0x400, 0x410, 0x411, 0x420, 0x421, 0x422, 0x423};
constexpr int LAST_CODE = sizeof k_sound_codes / sizeof k_sound_codes[0] - 1;

// A direction counts only while none of the other three is held.
static bool pressed_alone(uint16_t pressed, uint16_t held, uint16_t direction)
{
    const uint16_t directions = INPUT_UP | INPUT_DOWN | INPUT_LEFT | INPUT_RIGHT;
    return (pressed & direction) && !(held & directions & ~direction);
}

static int next_code(int code, uint16_t pressed, uint16_t held)
{
    if (pressed_alone(pressed, held, INPUT_UP)) code = code >= LAST_CODE ? 0 : code + 1;
    if (pressed_alone(pressed, held, INPUT_DOWN)) code = code <= 0 ? LAST_CODE : code - 1;
    // Right and left clamp where up and down wrap. With LAST_CODE at 8 a step of 10 reaches the
    // end at once: from 3, right gives 8 and left gives 0.
    if (pressed_alone(pressed, held, INPUT_RIGHT)) code = code + 10 > LAST_CODE ? LAST_CODE : code + 10;
    if (pressed_alone(pressed, held, INPUT_LEFT)) code = code - 10 < 0 ? 0 : code - 10;
    return code;
}

static void request_sounds(int code, uint16_t pressed)
{
    if (pressed & INPUT_SHOT1) queue_music_command(k_sound_codes[code]);
    if (pressed & INPUT_SHOT2) queue_music_command(0);
}

void sound_test_screen(void)
{
    put_text(160, 24, "3. S O U N D  T E S T", 0);
    static const char *const k_help[] = {"CODE +01 = 1P UP",   "CODE -01 = 1P DOWN",  "CODE +10 = 1P RIGHT",
                                         "CODE -10 = 1P LEFT", "REQUEST  = 1P SHOT1", "STOP     = 1P SHOT2"};
    for (int i = 0; i < 6; i++) put_text(168, 100 + 10 * i, k_help[i], 0);
    uint16_t *w = test_words();
    if (w[TEST_SCREEN_1] == 0) {
        w[TEST_SCREEN_1] = 1;
        w[TEST_VALUE] = 0;
        open_sample_bank(0, PortSampleBankHeader, PortSampleBankBody, &SoundEffects);
    }
    if (w[TEST_SCREEN_1] <= 1) {
        // Keeps the index inside k_sound_codes whatever the word holds.
        int code = w[TEST_VALUE] > LAST_CODE ? LAST_CODE : w[TEST_VALUE];
        code = next_code(code, pressed_word(0), held_word(0));
        w[TEST_VALUE] = static_cast<uint16_t>(code);
        request_sounds(code, pressed_word(0));
        char line[24];
        snprintf(line, sizeof line, "SOUND CODE No.  %d", code);
        put_text(168, 64, line, 0);
    }
    // SHOT1 is part of the exit combination, so pressing it with START held first queues a tune;
    // the 0 queued here follows and stops it.
    if (common_exit()) queue_music_command(0);
}
