#include "port/input.h"

#include <cstdlib>
#include <cstring>
#include <vector>

static std::vector<ReplayStep> g_steps;

int PortInputReplaySteps(void)
{
    return static_cast<int>(g_steps.size());
}

const ReplayStep *PortInputReplayStep(int index)
{
    return index >= 0 && index < PortInputReplaySteps() ? &g_steps[static_cast<size_t>(index)] : nullptr;
}

void PortInputReplayClear(void)
{
    g_steps.clear();
}

static bool is_separator(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Splits a line (comment cut) into its tokens in place.
static std::vector<char *> tokens(char *line)
{
    if (char *hash = strchr(line, '#')) *hash = 0;
    std::vector<char *> out;
    for (char *p = line; *p;) {
        while (*p && is_separator(*p)) *p++ = 0;
        if (!*p) break;
        out.push_back(p);
        while (*p && !is_separator(*p)) p++;
    }
    return out;
}

static int32_t frame_of(const char *token, int32_t previous)
{
    if (token[0] == '+') return previous + static_cast<int32_t>(strtol(token + 1, nullptr, 10));
    return static_cast<int32_t>(strtol(token, nullptr, 10));
}

int PortInputReadReplay(const char *path)
{
    FILE *f = fopen(path, "r");
    if (!f) {
        fprintf(stderr, "[input] cannot open %s\n", path);
        return -1;
    }
    g_steps.clear();
    // Lines longer than the buffer are read in pieces, each taken as a line.
    char line[512];
    int number = 0;
    int32_t previous = 0;
    while (fgets(line, sizeof line, f)) {
        number++;
        std::vector<char *> t = tokens(line);
        if (t.empty()) continue;
        ReplayStep step = {};
        step.frame = frame_of(t[0], previous);
        previous = step.frame;
        for (size_t i = 1; i < t.size(); i++) {
            const ControlName *c = PortFindControl(t[i]);
            if (!c) {
                fprintf(stderr, "[input] %s:%d: unknown control '%s'\n", path, number, t[i]);
                fclose(f);
                g_steps.clear();
                return -1;
            }
            step.bytes[c->byte] |= c->mask;
        }
        g_steps.push_back(step);
    }
    fclose(f);
    fprintf(stderr, "[input] %d steps from %s\n", PortInputReplaySteps(), path);
    return 0;
}
