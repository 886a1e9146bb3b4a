#include "port/tools/shot_list.h"

#include <cstdlib>

// Numbers outside the frame range are held at its ends, so a range expands in
// 64 bits without overflow and always stops at its last frame.
static bool read_number(const char **p, int64_t *value)
{
    char *end;
    long long v = strtoll(*p, &end, 10);
    if (end == *p) return false;
    *value = v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v;
    *p = end;
    return true;
}

// One item; false when it is incomplete.
static bool read_item(const char **p, int64_t *first, int64_t *last, int64_t *step)
{
    if (!read_number(p, first)) return false;
    *last = *first;
    *step = 1;
    if (**p != '-') return true;
    ++*p;
    if (!read_number(p, last)) return false;
    if (**p != '/') return true;
    ++*p;
    if (!read_number(p, step)) return false;
    if (*step < 2) *step = 1;
    return true;
}

// Text left over after an item is no list: it and what follows are not taken.
static int stop_at(const char *p, const char **rest)
{
    *rest = p;
    return *p ? SHOT_LIST_STOPPED : SHOT_LIST_WHOLE;
}

int PortShotListParse(ShotList *list, const char *text, const char **rest)
{
    list->count = 0;
    const char *p = text;
    for (;;) {
        const char *item = p;
        int64_t first, last, step;
        if (!read_item(&p, &first, &last, &step)) return stop_at(item, rest);
        for (int64_t f = first; f <= last; f += step) {
            if (list->count == SHOT_LIST_MAX) return SHOT_LIST_FULL;
            list->armed[list->count] = list->kept[list->count] = static_cast<int32_t>(f);
            list->count++;
        }
        if (*p != ',') return stop_at(p, rest);
        ++p;
    }
}
