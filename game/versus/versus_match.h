#pragma once
// The versus match waits for the versus issue: it does nothing yet.

void run_versus_match(void);
