#pragma once
// A playfield scene: the default camera, the field templates, both player
// records cleared, and the play rules' shared words and sounds on stand-ins.
#include "game/play/play_seams.h"
#include "game/play/player.h"
#include "game/present/field.h"
#include "game/present/view.h"
#include "tests/present/present_fixture.h"

#include <cstring>

class FieldTest : public PresentTest {
  protected:
    static inline int sounds;
    void SetUp() override
    {
        PresentTest::SetUp();
        reset_play_seams();
        sounds = 0;
        PlaySeams.play_sound_effect = [](int bank, int effect, int voice) {
            sounds += bank == 0 && effect == 0 && voice == -1;
        };
        init_view_matrices();
        set_default_camera();
        memset(PlayerRecords, 0, sizeof PlayerRecords);
        init_field_packets();
        for (PlayerRecord &p : PlayerRecords) {
            p.scale_x = p.scale_y = 100;
            p.lock_counter = 30;
            fill_walls(p);
        }
        PlayerRecords[0].opponent = &PlayerRecords[1];
        PlayerRecords[1].opponent = &PlayerRecords[0];
        FieldShade[0] = FieldShade[1] = 60;
    }
    // The floor and both walls filled, as a game start leaves them.
    static void fill_walls(PlayerRecord &p)
    {
        memset(&p.field, 0, sizeof p.field);
        for (int c = 0; c < FIELD_COLUMNS; c++) p.field.cell[0][c] = KIND_GREY;
        for (int r = 0; r < FIELD_ROWS; r++) p.field.cell[r][0] = p.field.cell[r][FIELD_COLUMNS - 1] = KIND_GREY;
    }
    // A T piece at column x, row y, in play.
    static void give_piece(PlayerRecord &p, int x, int y, uint16_t code = KIND_T)
    {
        p.flags |= PF_IN_GAME;
        p.active_piece = code;
        p.next_piece = KIND_I;
        p.x = int16_t(x);
        p.y = uint32_t(y) << 16;
        p.rotation = 0;
    }
};
