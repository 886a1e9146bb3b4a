#pragma once
// The programs this one starts (a box's or a file dialog's zenity, started by SDL) start with
// every signal unblocked and at its default, whatever thread starts them.

// Looks up the system's own calls that start a program, before any thread can start one. Call
// it first thing in main. Windows gives the programs it starts no signal mask to inherit.
void Plat_StartedProgramsTakeDefaults(void);
