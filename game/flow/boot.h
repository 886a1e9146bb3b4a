#pragma once
// The boot thread: the cabinet's identity and settings, the coin chutes and the
// sound mode, the region pages, then the hand-over to the credits and title threads.
#include <cstdint>

// 1 while the title and attract sequence run, 0 during a game.
extern uint8_t AttractActive;

// The boot thread's words in its thread record.
enum : int { BOOT_STATE = 0, BOOT_PAGE_STEP = 1, BOOT_COUNTDOWN = 2 };
enum : uint16_t { BOOT_PAGE_FRAMES = 180 };
enum : uint16_t { PAGE_STEP_TITLE = 10, PAGE_STEP_WARNING = 11 };

void boot_thread(void);

// The four states, one a frame: settings and flags, seed, region pages, statistics
// and hand-over (which ends the thread).
void boot_read_settings(void);
void boot_read_seed(void);
void boot_region_pages(void);
void boot_hand_over(void);

// The chute outputs and lockout mask the coinage and the chute type ask for.
void set_coin_chutes(void);
