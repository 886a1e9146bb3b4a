/*
 * Parses one request line in a single forward pass over a NUL-terminated string. Each reader
 * returns false at the first mismatch, and that false passes straight up until the whole line is
 * judged bad. Keys may come in any order; the set of keys seen then decides whether the command
 * has exactly the members it needs.
 */
#include "port/tools/control_request.h"

#include "port/input.h"

#include <cstring>

constexpr int NAME_MAX = 15;

namespace {

struct Cursor {
    const char *p;
};

enum Member { MEMBER_CMD = 1, MEMBER_TICK = 2, MEMBER_BUTTONS = 4 };

} // namespace

static void skip_space(Cursor *c)
{
    while (*c->p == ' ' || *c->p == '\t' || *c->p == '\r') c->p++;
}

static bool take(Cursor *c, char ch)
{
    skip_space(c);
    if (*c->p != ch) return false;
    c->p++;
    return true;
}

// A quoted run of 1 to 15 lower-case letters.
static bool read_name(Cursor *c, char out[NAME_MAX + 1])
{
    if (!take(c, '"')) return false;
    int n = 0;
    while (*c->p >= 'a' && *c->p <= 'z') {
        if (n == NAME_MAX) return false;
        out[n++] = *c->p++;
    }
    out[n] = 0;
    // The cursor moves even when this byte is not a quote, possibly past the NUL, so a false here
    // must end the parse.
    return n > 0 && *c->p++ == '"';
}

static bool read_tick(Cursor *c, uint64_t *tick)
{
    skip_space(c);
    if (*c->p < '0' || *c->p > '9') return false;
    if (*c->p == '0') {
        c->p++;
        *tick = 0;
        // A leading zero must stand alone: 0 is accepted, 07 is not.
        return *c->p < '0' || *c->p > '9';
    }
    uint64_t v = 0;
    while (*c->p >= '0' && *c->p <= '9') {
        uint64_t digit = static_cast<uint64_t>(*c->p++ - '0');
        // Tested before multiplying so that v cannot wrap: after 1844674407370955161 a digit 5
        // still fits, giving UINT64_MAX, while a 6 is refused.
        if (v > (UINT64_MAX - digit) / 10) return false;
        v = v * 10 + digit;
    }
    *tick = v;
    return true;
}

static bool read_buttons(Cursor *c, uint16_t *buttons)
{
    if (!take(c, '[')) return false;
    *buttons = 0;
    skip_space(c);
    // An empty list is valid and leaves no button set. A name must follow each comma, so a
    // trailing comma is refused; a repeated name just sets its bit again.
    if (take(c, ']')) return true;
    do {
        char name[NAME_MAX + 1];
        if (!read_name(c, name)) return false;
        uint16_t bit = PortControlButtonMask(name);
        if (bit == 0) return false;
        *buttons |= bit;
    } while (take(c, ','));
    return take(c, ']');
}

static bool read_command(Cursor *c, int *command)
{
    char name[NAME_MAX + 1];
    if (!read_name(c, name)) return false;
    if (strcmp(name, "observe") == 0)
        *command = CONTROL_OBSERVE;
    else if (strcmp(name, "step") == 0)
        *command = CONTROL_STEP;
    else
        return false;
    return true;
}

// One "key": value pair; each key at most once.
static bool read_member(Cursor *c, int *seen, ControlRequest *request)
{
    char key[NAME_MAX + 1];
    if (!read_name(c, key) || !take(c, ':')) return false;
    int member = strcmp(key, "cmd") == 0       ? MEMBER_CMD
                 : strcmp(key, "tick") == 0    ? MEMBER_TICK
                 : strcmp(key, "buttons") == 0 ? MEMBER_BUTTONS
                                               : 0;
    if (member == 0 || (*seen & member)) return false;
    *seen |= member;
    if (member == MEMBER_CMD) return read_command(c, &request->command);
    if (member == MEMBER_TICK) return read_tick(c, &request->tick);
    return read_buttons(c, &request->buttons);
}

static int parse(const char *line, ControlRequest *request)
{
    Cursor c = {line};
    int seen = 0;
    if (!take(&c, '{')) return CONTROL_BAD;
    do {
        if (!read_member(&c, &seen, request)) return CONTROL_BAD;
    } while (take(&c, ','));
    if (!take(&c, '}')) return CONTROL_BAD;
    skip_space(&c);
    if (*c.p != 0) return CONTROL_BAD;
    if (request->command == CONTROL_OBSERVE && seen == MEMBER_CMD) return CONTROL_OBSERVE;
    if (request->command == CONTROL_STEP && seen == (MEMBER_CMD | MEMBER_TICK | MEMBER_BUTTONS)) return CONTROL_STEP;
    return CONTROL_BAD;
}

int PortControlParse(const char *line, ControlRequest *request)
{
    *request = {};
    // The verdict replaces the command read from the text, so a step lacking its tick ends as
    // CONTROL_BAD. The other fields may still hold values read before the refusal.
    request->command = parse(line, request);
    return request->command;
}
