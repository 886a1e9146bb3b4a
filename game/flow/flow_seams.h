#pragma once
// Aims the play rules' seams at the flow's flags, the credits and the player start.
void aim_flow_seams(void);
