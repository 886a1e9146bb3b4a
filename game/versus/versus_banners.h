#pragma once
// The match's banners: two textured quads on font image 2 for the round,
// ready, go and result texts, the intro's text strip, and a dimming quad over
// the whole screen, one copy of each per display buffer in the console RAM
// image. Their looks are kept here and written into the packet of the buffer
// being built when they are linked.
#include "game/present/packets.h"

#include <cstdint>

enum : int { BANNER_1 = 0, BANNER_2 = 1 };

struct BannerArea {
    uint8_t u0, v0, u1, v1;
    int16_t x0, y0, x1, y1;
};

struct BannerLook {
    BannerArea area;
    uint16_t clut;
    uint8_t grey;
    uint8_t semi_transparent;
};

struct VersusBannerRecord {
    TexturedQuadPacket banner[2][2]; // [buffer][banner]
    TexturedQuadPacket strip[2];
    FlatQuadPacket dim[2];
    DrawModeRecord dim_mode[2];
    BannerLook look[2];
    int32_t zoom; // 16.16
    int16_t clut_step;
    int16_t clut_direction;
    uint8_t dim_grey;
};

VersusBannerRecord &versus_banners(void);

// Both banners opaque grey 128 on font 0's colour table, the strip, the
// dimming quad at grey 80, zoom 1.0.
void build_versus_banners(void);
void set_banner(int banner, const BannerArea &area);
void set_banner_look(int banner, int grey, bool semi_transparent);
void set_banner_clut(int banner, uint16_t clut);
// Places the banner in the middle of the screen, width x height at zoom 1.0.
void centre_banner(int banner, int width, int height);
void link_banner(int banner, int entry);
// The strip's colour table steps up and down between its 15 rows when asked.
void link_intro_strip(bool cycle);
void link_dimming(void);
