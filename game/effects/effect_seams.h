#pragma once
// The play rules' effect spawns, grade-glow places and endings reach the
// effect pool and the endings.

void aim_effect_seams(void);
