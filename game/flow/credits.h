#pragma once
// The credits thread: each side's coin and start prompts, built every frame from
// rectangles of the first ROM font and drawn over everything else; and the rule
// that lets a start button start a player.
#include "game/present/packets.h"

#include <cstdint>

// Non-zero while nobody should see the prompts.
extern uint8_t PromptHold;

constexpr int PROMPT_SPRITES = 14;
// The fraction line of the attract readout lives in the set's last seven sprites.
constexpr int FRACTION_LINE_FIRST = 7;

// One side's prompt sprites, a copy per display buffer.
struct PromptSpriteSet {
    SpriteRecord sprite[2][PROMPT_SPRITES];
};
extern PromptSpriteSet PromptSprites[2];
extern DrawModeRecord PromptDrawMode[2];
// The sprites, from index 0, of the readout just built.
extern int32_t PromptSpriteCount;

// A rectangle of the first ROM font.
struct PromptPiece {
    uint8_t u, v, w, h;
};

namespace prompt {
constexpr PromptPiece COIN = {0, 132, 87, 12};
constexpr PromptPiece COIN_HEAD = {0, 132, 48, 12};
constexpr PromptPiece CREDIT = {192, 132, 56, 12};
constexpr PromptPiece CREDITS = {100, 132, 65, 12};
constexpr PromptPiece MORE = {100, 144, 41, 12};
constexpr PromptPiece COINS_WORD = {192, 144, 46, 12};
constexpr PromptPiece COIN_WORD = {192, 156, 37, 12};
constexpr PromptPiece START_HEAD = {0, 171, 38, 12};
constexpr PromptPiece START_TAIL = {42, 171, 98, 12};
constexpr PromptPiece MARK_1P = {192, 168, 18, 12};
constexpr PromptPiece MARK_2P = {192, 180, 20, 12};
constexpr PromptPiece JOINER = {232, 171, 16, 12};
constexpr PromptPiece JOIN = {0, 195, 94, 12};
constexpr PromptPiece FREE_PLAY = {0, 144, 76, 15};
// Fraction glyphs: 11 before the coins paid, 10 between them and the price, 12 after.
enum : int { GLYPH_SLASH = 10, GLYPH_OPEN = 11, GLYPH_CLOSE = 12 };
PromptPiece digit(int d);
PromptPiece glyph(int g);
PromptPiece widened(PromptPiece p, int w);
} // namespace prompt

void credits_thread(void);
void init_prompt_sprites(void);
// One pass of the thread's loop; nothing while the prompts are held.
void draw_prompts_once(void);
void draw_prompts_for_side(int side);
void draw_prompts_free_play(int side);
void draw_prompts_per_player(int side);
void draw_prompts_shared(int side);
void build_credit_readout(int pool, int title_layout, int side);
void draw_text_right_aligned(const char *text, int y);

// Drawn 96 frames of every 128.
bool prompt_blink_on(void);
// Writes one sprite of a side's set in the buffer being built.
void place_prompt(int side, int index, PromptPiece piece, int x, int y);
void link_prompts(int side, int first, int count);

// 1 when the player's START press starts a game (a credit taken, or free play), else 0.
int try_start_player(int player);
// 1 when the player may enter the mode commands: free play, or a credit in its pool.
int player_commands_allowed(int player);
