#pragma once
// Effect objects stepped frame by frame on a fresh display (video memory in a
// plain array): an empty pool, both fields placed by the default camera, the
// shared words and sounds on stand-ins.
#include "game/effects/effect_pool.h"
#include "game/play/play_seams.h"
#include "game/play/player.h"
#include "game/present/field.h"
#include "game/present/text.h"
#include "game/present/view.h"
#include "tests/present/ot_walk.h"
#include "tests/present/present_fixture.h"

#include <cstring>
#include <vector>

struct SoundPlayed {
    int bank, effect, voice;
};

class EffectTest : public PresentTest {
  protected:
    static inline std::vector<SoundPlayed> sounds;
    static inline uint16_t frame_count;
    // The big-font and menu-font glyphs the last frame drew.
    static inline int big_glyphs, menu_glyphs;
    void SetUp() override
    {
        PresentTest::SetUp();
        reset_play_seams();
        init_text_layers();
        sounds.clear();
        frame_count = 1;
        PlaySeams.play_sound_effect = [](int bank, int effect, int voice) { sounds.push_back({bank, effect, voice}); };
        PlaySeams.frame_counter = [] { return frame_count; };
        init_view_matrices();
        set_default_camera();
        memset(PlayerRecords, 0, sizeof PlayerRecords);
        for (int i = 0; i < 2; i++) {
            PlayerRecord &p = PlayerRecords[i];
            p.index = uint8_t(i);
            p.scale_x = p.scale_y = 100;
            set_field_camera(&p);
        }
        clear_effect_pool();
    }
    static void set_flags(uint32_t flags)
    {
        *PlayWords.game_flags = flags;
    }
    static EffectObject *spawn(uint8_t kind, uint8_t param = 0, PlayerRecord *owner = nullptr)
    {
        EffectObject *o = alloc_object();
        if (!o) return nullptr;
        o->kind = kind;
        o->param = param;
        o->owner = owner;
        o->live = 1;
        return o;
    }
    // One frame: the objects run into the buffer being built, the packets it
    // linked are returned, and the other buffer becomes the one being built.
    static std::vector<LinkedPacket> frame()
    {
        run_objects();
        std::vector<LinkedPacket> linked = walk_ot(current_display_buffer);
        big_glyphs = Text.big_count[current_display_index & 1];
        menu_glyphs = Text.menu_count[current_display_index & 1];
        flush_text();
        frame_count++;
        next_frame();
        return linked;
    }
    // Packets that lie inside an object's slot.
    static int linked_from(const std::vector<LinkedPacket> &linked, const EffectObject *o)
    {
        const uint8_t *begin = reinterpret_cast<const uint8_t *>(o), *end = begin + sizeof *o;
        int n = 0;
        for (const LinkedPacket &p : linked) n += p.packet >= begin && p.packet < end;
        return n;
    }
    static int free_slots()
    {
        return Effects.free_count;
    }
};
