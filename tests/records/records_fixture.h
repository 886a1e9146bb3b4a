#pragma once
// The records' tests start from a set-up display with the ranking packets built,
// buffer 0 being built, and read back what the sprites show.
#include "game/records/ranking_font.h"
#include "game/records/ranking_page.h"
#include "tests/present/ot_walk.h"
#include "tests/present/present_fixture.h"

#include <vector>

struct SpriteView {
    int x, y, u, v;
    uint16_t clut;
    int w, h;
    uint8_t code;
};

inline SpriteView sprite_of(const uint8_t *packet)
{
    const uint32_t *w = reinterpret_cast<const uint32_t *>(packet + 16);
    return {int16_t(w[1]),           int16_t(w[1] >> 16), int(w[2] & 0xFF), int((w[2] >> 8) & 0xFF),
            uint16_t(w[2] >> 16),    int(w[3] & 0xFFFF),  int(w[3] >> 16), packet[19]};
}

inline std::vector<SpriteView> sprites_of(const SpriteRecord *list, int count)
{
    std::vector<SpriteView> out;
    for (int i = 0; i < count; i++) out.push_back(sprite_of(reinterpret_cast<const uint8_t *>(&list[i])));
    return out;
}

// The ranking-font sprites written so far in the buffer being built.
inline std::vector<SpriteView> written_text(void)
{
    const RankingFontBank &bank = RankingFont[current_display_index & 1];
    return sprites_of(bank.font, bank.font_count);
}

inline std::vector<SpriteView> written_symbols(void)
{
    const RankingFontBank &bank = RankingFont[current_display_index & 1];
    return sprites_of(bank.symbol, bank.symbol_count);
}

class RecordsTest : public PresentTest {
  protected:
    void SetUp() override
    {
        PresentTest::SetUp();
        init_ranking_packets();
    }
};
