#include "port/input.h"

#include "platform/plat_file_user.h"
#include "port/text_file.h"

#include <cstdint>
#include <cstdio>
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

// The line's frame in 64 bits, so that no number or sum wraps into a small one; false when
// it lies past the largest vertical-blank count.
static bool frame_of(const char *token, int64_t previous, int64_t *frame)
{
    if (token[0] != '+') {
        *frame = strtoll(token, nullptr, 10);
    } else if (__builtin_add_overflow(previous, static_cast<int64_t>(strtoll(token + 1, nullptr, 10)), frame)) {
        return false;
    }
    return *frame <= static_cast<int64_t>(UINT32_MAX);
}

static int refuse(FILE *f, const char *path, int number, const char *what, const char *token)
{
    if (token)
        fprintf(stderr, "[input] %s:%d: %s '%s'\n", path, number, what, token);
    else
        fprintf(stderr, "[input] %s:%d: %s\n", path, number, what);
    fclose(f);
    g_steps.clear();
    return -1;
}

// A line as fgets reads it (at most size - 1 characters, up to and with its line end), with
// its length, so that a NUL byte in it is seen; 0 at the end of the file.
static size_t read_line(FILE *f, char *line, size_t size)
{
    size_t n = 0;
    for (int c; n + 1 < size && (c = getc(f)) != EOF;) {
        line[n++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    line[n] = 0;
    return n;
}

int PortInputReadReplay(const char *path)
{
    // A FIFO or a device (such as /dev/zero) would never end; a folder holds no steps.
    FILE *f = Quon_UserFileStream(path);
    if (!f) {
        fprintf(stderr, "[input] cannot open %s: %s\n", path, Quon_UserFileRefusal(nullptr));
        return -1;
    }
    g_steps.clear();
    // Lines longer than the buffer are read in pieces, each taken as a line.
    char line[512];
    int number = 0;
    int64_t previous = 0;
    for (size_t n; (n = read_line(f, line, sizeof line)) > 0;) {
        number++;
        if (const char *why = PortTextRefusal(line, n, number == 1)) return refuse(f, path, number, why, nullptr);
        std::vector<char *> t = tokens(line + (number == 1 ? PortTextMarkLength(line, n) : 0));
        if (t.empty()) continue;
        ReplayStep step = {};
        int64_t frame = 0;
        if (!frame_of(t[0], previous, &frame))
            return refuse(f, path, number, "frame past the last vertical blank", t[0]);
        previous = frame;
        // A frame below 0 applies at once, as frame 0 does.
        step.frame = static_cast<uint32_t>(frame < 0 ? 0 : frame);
        for (size_t i = 1; i < t.size(); i++) {
            const ControlName *c = PortFindControl(t[i]);
            if (!c) return refuse(f, path, number, "unknown control", t[i]);
            step.bytes[c->byte] |= c->mask;
        }
        g_steps.push_back(step);
    }
    fclose(f);
    fprintf(stderr, "[input] %d steps from %s\n", PortInputReplaySteps(), path);
    return 0;
}
