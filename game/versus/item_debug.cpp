#include "game/play/grades.h"
#include "game/play/play_seams.h"
#include "game/play/player.h"
#include "game/versus/items.h"
#include "port/kanji.h"

uint32_t DebugTextStream;
uint32_t DebugTextStreamShown;

// The held item's neighbours go with it, except the name-entry pointer: without it the
// player's name entry would be lost.
void clear_item_state(PlayerRecord *p)
{
    p->held_item_id = 0;
    p->clears_2 = 0;
    p->busy_item = 0;
}

// A held item runs through the effect list like any set-off item: its handler must be
// handed an effect record of its own, never the player's record.
void dispatch_held_items(void)
{
    if (!(*PlayWords.game_flags & GF_VERSUS)) return;
    for (PlayerRecord &p : PlayerRecords)
        if (p.held_item_id >= 1 && p.held_item_id <= ITEM_LAST_ID && start_item_effect(p.held_item_id, &p))
            p.held_item_id = 0;
}

void open_debug_text(void)
{
    PortKanjiReset(0);
    DebugTextStream = DebugTextStreamShown = PortKanjiOpen(120, 156, 96, 64, 960, 256, 960, 512, 0, 64);
}

void print_grades_debug(void)
{
    uint16_t g1 = PlayerRecords[0].grade, g2 = PlayerRecords[1].grade;
    PortKanjiPrint(-1, "%s %s", GradeNames[g1 < GRADE_TOP ? g1 : GRADE_TOP],
                   GradeNames[g2 < GRADE_TOP ? g2 : GRADE_TOP]);
    PortKanjiFlush(-1);
}
