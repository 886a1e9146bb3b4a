// The play steps' banners: one quad per player, slot and display buffer.
#include "game/play/play_seams.h"
#include "game/play/player.h"
#include "game/present/banners.h"
#include "game/present/fonts.h"
#include "game/present/packets.h"
#include "tests/present/ot_walk.h"
#include "tests/present/present_fixture.h"

// A blended quad from (110,110) to (210,129), bound for ordering-table entry 2. The texel
// rectangle has the same 100 by 19 size, so the picture is drawn unscaled.
static BannerQuad ready_quad(uint8_t grey)
{
    BannerQuad q{};
    q.font = 2;
    q.clut = 0x7A48;
    q.u0 = 0, q.v0 = 211, q.u1 = 100, q.v1 = 230;
    q.x0 = 110, q.x1 = 210, q.y0 = 110, q.y1 = 129;
    q.r = q.g = q.b = grey;
    q.semi_transparent = 1;
    q.ot_entry = 2;
    return q;
}

class Banners : public PresentTest {
  protected:
    void SetUp() override
    {
        PresentTest::SetUp();
        PlayerRecords[0].index = 0;
        PlayerRecords[1].index = 1;
    }
};

TEST_F(Banners, ALinkedBannerIsTheQuadOfThisBuffer)
{
    BannerQuad q = ready_quad(40);
    draw_banner(&PlayerRecords[0], &q, BANNER_LINK);
    std::vector<LinkedPacket> linked = entry_packets(current_display_buffer, 2);
    ASSERT_EQ(linked.size(), 1u);
    const uint32_t *w = linked[0].words();
    // 0x2E is the textured four-point polygon, 0x2C, with the blending bit 2 set.
    EXPECT_EQ(linked[0].code(), 0x2E);
    EXPECT_EQ(w[0] & 0xFFFFFF, 0x282828u);
    EXPECT_EQ(w[1], screen_xy(110, 110));
    EXPECT_EQ(w[2], texel_word(0, 211, 0x7A48));
    EXPECT_EQ(w[3], screen_xy(210, 110));
    // The first texel word carries the colour table in its upper half and the second the texture
    // page. The upper half of the last one is unused, hence the mask on w[8].
    EXPECT_EQ(w[4], texel_word(100, 211, font_tpage(2)));
    EXPECT_EQ(w[7], screen_xy(210, 129));
    EXPECT_EQ(w[8] & 0xFFFF, texel_word(100, 230, 0) & 0xFFFF);
    // Player 2's banner and READY's hold quad are packets of their own.
    draw_banner(&PlayerRecords[1], &q, BANNER_LINK);
    // Same player and same buffer as the first call. A shared packet would be linked twice into
    // one entry and break the chain, so it needs storage of its own.
    q.second_quad = 1;
    draw_banner(&PlayerRecords[0], &q, BANNER_LINK);
    linked = entry_packets(current_display_buffer, 2);
    ASSERT_EQ(linked.size(), 3u);
    EXPECT_NE(linked[0].packet, linked[1].packet);
    EXPECT_NE(linked[1].packet, linked[2].packet);
}

TEST_F(Banners, CopyingAndSettingBothLinkNothing)
{
    BannerQuad q = ready_quad(125);
    // Neither mode may touch the ordering table; they prepare packets without showing them.
    draw_banner(&PlayerRecords[0], &q, BANNER_SET_BOTH);
    draw_banner(&PlayerRecords[0], &q, BANNER_COPY_OTHER);
    EXPECT_TRUE(walk_ot(current_display_buffer).empty());
    // An entry past the table links nothing either.
    q.ot_entry = 5000;
    draw_banner(&PlayerRecords[0], &q, BANNER_LINK);
    EXPECT_TRUE(walk_ot(current_display_buffer).empty());
}
