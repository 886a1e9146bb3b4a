#pragma once
// Frame statistics, pacing set-up and the window title.

void PortStatsInit(void);
