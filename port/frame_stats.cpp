#include "port/frame_stats.h"

void PortStatsInit(void) {}
