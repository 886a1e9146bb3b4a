#include "port/text_file.h"

#include <cstring>

static bool starts_with(const char *text, size_t n, const char *mark)
{
    size_t length = strlen(mark);
    return n >= length && memcmp(text, mark, length) == 0;
}

const char *PortTextRefusal(const char *text, size_t n, bool start)
{
    if (start && (starts_with(text, n, "\xFF\xFE") || starts_with(text, n, "\xFE\xFF")))
        return "UTF-16 text; save the file as UTF-8 or ANSI";
    // UTF-16 without a mark, or no text at all; a line reader would stop at the byte unseen.
    if (memchr(text, 0, n)) return "a NUL byte; save the file as UTF-8 or ANSI text";
    return nullptr;
}

size_t PortTextMarkLength(const char *text, size_t n)
{
    return starts_with(text, n, "\xEF\xBB\xBF") ? 3 : 0;
}
