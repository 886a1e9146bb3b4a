#pragma once
// The screenshot frame list: "N", "N-M" and "N-M/S" items separated by commas.
#include <cstdint>

constexpr int SHOT_LIST_MAX = 1024;

struct ShotList {
    int32_t armed[SHOT_LIST_MAX]; // 0 once taken
    int32_t kept[SHOT_LIST_MAX];  // as parsed, to arm again after a restore
    int32_t count;
};

// Stops at the end, where no number starts, or at the table's end; a range that
// ends below its start adds nothing.
void PortShotListParse(ShotList *list, const char *text);
