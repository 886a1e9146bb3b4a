#pragma once
// Each flow test starts with empty thread records, idle switches, video memory in
// a plain array with a fresh display and text layers, an empty music queue, the
// game's seams aimed at the real routines, and an EEPROM image the test holds.
#include "game/cabinet/cabinet_seams.h"
#include "game/cabinet/coins.h"
#include "game/cabinet/eeprom_data.h"
#include "game/cabinet/sound_requests.h"
#include "game/flow/boot.h"
#include "game/flow/credits.h"
#include "game/flow/flow_seams.h"
#include "game/flow/game_flow.h"
#include "game/main/game_main.h"
#include "game/main/vblank.h"
#include "game/play/play_seams.h"
#include "game/play/player.h"
#include "game/present/display.h"
#include "game/present/text.h"
#include "tests/game/game_fixture.h"
#include "tests/present/rom_install.h"
#include "tests/sdklib/vram_renderer.h"

#include <cstring>
#include <vector>

extern uint8_t FlowEeprom[2048];

class FlowTest : public GameTest {
  protected:
    void SetUp() override;
    void TearDown() override;
    // The music commands queued since the last call.
    static std::vector<uint16_t> queued_music();
    // The trailer of the program ROM: game code "SKVT", its flags byte and region.
    static void set_trailer(uint8_t flags, uint8_t region);
    // A formatted image for the trailer's code with the given settings words.
    static void set_eeprom_settings(uint16_t coin_settings, uint16_t game_settings);
    // One frame as the loop runs it: the threads, then the vertical blank.
    static void run_frame();
};

// The play rules' words aimed as the game aims them, and the demonstrations' pieces.
void aim_attract_words(void);
