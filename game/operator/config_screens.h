#pragma once
// The configuration screens of the test menu: the menu with its factory-default reset,
// the system page (coinage, chutes, demo sound, sound mode) and the game page (game
// mode, rounds of a versus match). They edit copies of the two settings words, which
// only "SAVE & EXIT" makes live and stores.

void config_menu(void);
void edit_system_config(void);
void edit_game_config(void);
