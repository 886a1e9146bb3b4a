#pragma once
// The screenshot frame list: "N", "N-M" and "N-M/S" items separated by commas.
#include <cstdint>

constexpr int SHOT_LIST_MAX = 1024;

struct ShotList {
    int32_t armed[SHOT_LIST_MAX]; // 0 once taken
    int32_t kept[SHOT_LIST_MAX];  // as parsed, to arm again after a restore
    int32_t count;
};

enum { SHOT_LIST_WHOLE = 0, SHOT_LIST_STOPPED = 1, SHOT_LIST_FULL = 2 };

// Stops at the end, where no number starts, or at the table's end; a range that
// ends below its start adds nothing. SHOT_LIST_STOPPED leaves *rest at the text from the
// first item not taken; SHOT_LIST_FULL says that frames were left out of a full table.
int PortShotListParse(ShotList *list, const char *text, const char **rest);
