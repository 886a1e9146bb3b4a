#pragma once
// The attract sequence's demonstration games: player 1's real rules on a prepared
// field with a fixed piece sequence, fed from a recorded input file while a lever
// and buttons panel mirrors the recording; two maximum-speed demonstrations and two
// how-to-play courses that stop the game to explain it.
#include "game/present/packets.h"

#include <cstdint>

enum : uint8_t { DEMO_TOP_CLASS = 0, DEMO_COURSE = 1, DEMO_THIRD_CLASS = 2, DEMO_SHORT_COURSE = 3 };
// Player 1's last sub-state that still reads recorded words (110 on is the top-out).
constexpr uint8_t DEMO_LAST_PLAYING_STEP = 109;
constexpr int DEMO_LOAD_TRIES = 10;
// The piece list and the recording are cleared together: 8 KB for a course, 40 KB
// for the long demonstrations; the recording takes what follows the piece list.
constexpr uint32_t DEMO_LESSON_CLEAR = 8192;
constexpr uint32_t DEMO_LONG_CLEAR = 40960;
constexpr uint32_t DEMO_PIECE_ROOM = 0x1000;

extern uint8_t DemoKind;

struct DemoRecord {
    uint32_t read_position; // words
    uint32_t loaded_words;
    uint16_t step_timer;      // a lesson's pause
    uint8_t strip_shown;      // lesson B's strip of the first font
    uint8_t pictures_shown;   // bit 0 the background, bit 1 the panel
    uint8_t lever_frames[3];  // down, right, left
    uint8_t button_frames[3]; // SHOT1, SHOT2, SHOT3
};
extern DemoRecord Demo;

// One display buffer's packets of the demonstration screen, kept in the load buffer.
struct DemoScreenPackets {
    TexturedQuadPacket picture[2];
    TileRecord box[2]; // the light frame, then the black box on it
    TexturedQuadPacket strip;
    SpriteRecord panel[5]; // lever, SHOT1, SHOT2, SHOT3, label
    DrawModeRecord panel_mode;
};
DemoScreenPackets *demo_screen(int buffer);

// Points the play rules at the demonstrations' words and piece list.
void aim_demo_seams(void);

// One step a frame of the demonstration of the current kind; it ends by moving the
// attract sequence to its next page with the display off.
void run_demonstration(void);

// The frame of player 1 on the recording: the next word (masked for the lessons)
// unless the game is frozen or over, the rules, the effects, the field, the panel
// and the screen. The word player 1 held this frame.
uint16_t run_demo_frame(uint16_t mask);
// The next recorded word; 0 once the loaded recording is used up.
uint16_t next_demo_word(void);
// The bytes the console RAM layout gives a recording after the piece list.
uint32_t demo_input_room(void);
// Loads a recording after the piece list, at most `room` bytes of it (never more than
// the buffer's room; a longer one is cut there with a message), with a bounded number
// of tries; the words loaded, or -1.
int32_t load_demo_recording(const char *name, uint32_t room);
// Copies at most a field's bytes of a field file over player 1's field; false when
// the file could not be read (nothing copied).
bool load_demo_field(const char *name);

void build_demo_screen(void);
void link_demo_screen(void);
void draw_lever_display(void);
void end_demonstration(void);
void demo_freeze(void);
void demo_unfreeze(void);
void demo_fade_in(int frames);
void demo_fade_out(int frames);

// The set-ups shared by the long demonstrations and the lessons.
void start_demonstration(void);
void set_up_first_game(bool long_demo, const char *input, const char *field, const uint8_t *pieces, int count);
void set_up_next_lesson(const char *input, const char *field, const uint8_t *pieces, uint16_t level);
// A course's lessons, one step a frame; page_step 1 and on.
void run_course(void);
