#pragma once
// Folders the tests make for their files, each removed at the latest when its program ends:
// also in a death-test child, which runs its case's set-up again but never its tear-down, and
// under Wine, where the test ends itself without running the exit handlers.

// As mkdtemp: NAME ends in XXXXXX, which the folder's name fills in; NAME, or null.
char *TempFolderMake(char *name);

// Removes what is left of the folders this process made (never those of a parent it was
// forked from). The tests' main runs it at exit and before the test ends itself.
void TempFoldersRemove(void);
