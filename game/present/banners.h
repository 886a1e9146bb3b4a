#pragma once
// The play steps' READY, GO and GAME OVER banners: one textured quad per
// player, banner slot and display buffer, set up from the play rules' quad.
#include <cstdint>

struct PlayerRecord;
struct BannerQuad;

void draw_banner(PlayerRecord *player, const BannerQuad *quad, int how);
