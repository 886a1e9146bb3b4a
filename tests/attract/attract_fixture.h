#pragma once
// The title thread in the real thread table on the synthetic set's game ROMs, with
// the play rules' words aimed as the game aims them; one frame is the threads, then
// the vertical blank, with the given new presses and the text layers emptied first.
#include "game/attract/demo.h"
#include "game/attract/title.h"
#include "game/main/game_threads.h"
#include "tests/flow/flow_fixture.h"
#include "tests/present/rom_install.h"

class AttractTest : public FlowTest {
  protected:
    void SetUp() override
    {
        FlowTest::SetUp();
        install_synthetic_rom_set();
        aim_attract_words();
        init_thread_table();
        ShowRankingNext = 0;
        DemoKind = 0;
        start_game_thread(0, title_thread);
    }
    static GameThreadRecord *title()
    {
        return game_thread_record(0);
    }
    static uint16_t word(int index)
    {
        return title()->words[index];
    }
    static void frame(uint16_t press1 = 0, uint16_t press2 = 0)
    {
        NewlyPressed[0] = press1;
        NewlyPressed[1] = press2;
        Text.menu_count[0] = Text.menu_count[1] = 0;
        run_game_threads();
        vblank_handler();
    }
    // Whether the menu layer of the frame just run has a letter at (x, y).
    static bool text_at(int x, int y)
    {
        for (int i = 0; i < Text.menu_count[current_display_index & 1]; i++)
            if (Text.menu[current_display_index & 1][i].xy == screen_xy(x, y)) return true;
        return false;
    }
};
