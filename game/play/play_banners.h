// The READY and GO banners before a normal game's first piece.
#pragma once

struct PlayerRecord;

// Runs the banner step the player is in; false when it is in none.
bool run_banner_step(PlayerRecord *player);
