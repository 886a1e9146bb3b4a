#pragma once
// Text files a user writes (an input recording, the controls file) are read as 8-bit text:
// ASCII, UTF-8 or a Windows code page, as Notepad saves "ANSI".
#include <cstddef>

// Why a piece of such a file cannot be read as that text, for a message; null when it can.
// `start`: the piece opens the file, where a UTF-16 byte-order mark says what all of it is.
const char *PortTextRefusal(const char *text, size_t n, bool start);
// The length of the UTF-8 byte-order mark that opens the file (3, else 0): only a mark, skipped.
size_t PortTextMarkLength(const char *text, size_t n);
