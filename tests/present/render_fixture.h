#pragma once
// The presentation drawn through the real renderer of video memory under a
// private X server: each test starts from black video memory, a fresh display
// set-up and the fonts uploaded.
#include "game/present/display.h"
#include "tests/present/rom_install.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

class PresentRenderTest : public testing::Test {
  protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
};

// The block texture at its own place, its colour row copied to every player's rows.
void load_block_texture();

// The synthetic set's fonts, block texture and colour strip loaded by the game's own
// loaders, the play rules' words on stand-ins with player 1 playing, the default camera.
void prepare_play_screen();
// Both player records cleared and the field packets built; player 1's field at 100 %
// with its floor, its walls and the rows given (bottom first, a piece letter a cell).
void set_up_field(const std::vector<const char *> &rows);

// The other buffer becomes the one being built, with an empty table.
void start_next_frame();
// Applies the current buffer's drawing environment and draws what its table holds.
void draw_frame();
std::vector<uint16_t> read_vram(int x, int y, int w, int h);
// Writes a rectangle of video memory as an RGB picture into the tests' output
// folder (scaled by `zoom`); returns its path, or "" when it could not be written.
std::string write_vram_png(const char *name, int x, int y, int w, int h, int zoom);

// Console colour components, 5 bits each.
inline int red5(uint16_t c)
{
    return c & 31;
}
inline int green5(uint16_t c)
{
    return (c >> 5) & 31;
}
inline int blue5(uint16_t c)
{
    return (c >> 10) & 31;
}
