#pragma once
// Aims the play rules' seams at the cabinet services: the seed and statistics in the
// EEPROM, the play counts, the region and the sound effects.

void aim_cabinet_seams(void);
