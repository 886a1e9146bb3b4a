#pragma once
// The title thread: between games it runs the attract sequence (logo pages, the
// notice in one region, the title logos, a demonstration game, the rankings) and,
// once a credit is there or a player presses start in free play, the title screen,
// which takes the start presses and the credit, accepts the secret start commands
// and hands over to the game.
#include "game/present/packets.h"

#include <cstdint>

// Its words in the thread record.
enum : int {
    TITLE_STATE = 0,
    TITLE_ATTRACT_PAGE = 1,
    TITLE_PAGE_STEP = 2,
    TITLE_DEMO_STEP = 3,
    TITLE_PAGE_TIMER = 4,
    TITLE_DEMO_FRAMES = 5,
    TITLE_COIN_SEEN = 6,
    TITLE_PAGE_COUNT = 7,
};
enum : uint16_t { TITLE_ATTRACT = 0, TITLE_SCREEN = 4, TITLE_START_GAME = 99 };
enum : uint16_t {
    ATTRACT_RESET = 0,
    ATTRACT_LOGOS = 1,
    ATTRACT_NOTICE = 2,
    ATTRACT_TITLE_LOGOS = 3,
    ATTRACT_DEMO = 4,
    ATTRACT_RANKING_PAGE = 5,
    ATTRACT_PAGES = 6,
};

// A word of the running title thread's record.
uint16_t &title_word(int index);

void title_thread(void);
// One step of the attract sequence.
void run_attract(void);
// The start presses of one frame; true when a player started the game.
bool take_title_starts(void);

// The title picture: per display buffer two sprites and their page packets, kept
// in the load buffer (the picture is built after its files are loaded).
struct TitlePicture {
    SpriteRecord sprite[2];
    DrawModeRecord mode[2];
};
TitlePicture *title_picture(int buffer);
void build_title_picture(void);
// The second title image's pages and colour table on all four sprites.
void switch_title_picture(void);
void link_title_picture(void);
// Loads and uploads a title image at its own place; false when it could not be read
// or is no TIM (nothing is uploaded then, and its place stays black).
bool load_title_image(const char *name);
void draw_rom_text_lines(void);

// The title's secret start commands: one recognition position per player and command.
constexpr int SECRET_COMMANDS = 6;
extern int32_t SecretCommandPositions[2][SECRET_COMMANDS];
void clear_secret_commands(void);
void enter_secret_commands(void);
void draw_mode_texts(void);

// The attract pages, one step a call.
void show_logo_pages(void);
void show_notice_page(void);
void load_notice_image(void);
void show_title_logos(void);
void show_attract_ranking(void);
// A page nothing shows: "ADVERTISE DEMO" blinking for 360 frames, then a fade out.
void show_advertise_page(void);
// The page's end: step and timer 0, the next page, display off.
void end_attract_page(void);
