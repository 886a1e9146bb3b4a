/*
 * Times frames with SDL's performance counter, reports the figures to standard error at exit, and
 * sets the pacing and the window title. PortStatsVblank stamps each vertical blank and
 * PortStatsWork measures from that stamp, so work before the first blank is not counted. Ticks
 * passed to PortStatsLeaveOut gather in left_out_now, are taken off the interval and work in
 * progress, and join left_out at the next blank. The counters move only while SKV_STATS has
 * switched them on; pacing and titles work regardless.
 */
#include "port/frame_stats.h"

#include "platform/plat_env.h"
#include "platform/sdl3_video.h"
#include "port/controls.h"
#include "port/input.h"
#include "port/music/music_board.h"
#include "port/music/sound_start.h"

#include <SDL3/SDL.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

// One and a half frames at PORT_TARGET_RATE: 1.5 / 59.826 is about 0.02507 s. It is written out,
// so a new target rate needs a new value here.
static const double k_slow_interval = 0.02507266985050451;
// Exclusive upper bounds in seconds for the first seven buckets; the eighth takes everything
// longer. The labels below follow the same order.
static const double k_work_limits[7] = {0.002, 0.004, 0.008, 0.012, 0.016666666666666666, 0.02, 0.03333333333333333};
static const char *const k_work_labels[8] = {"<2ms",      "2-4ms",     "4-8ms",   "8-12ms",
                                             "12-16.7ms", "16.7-20ms", "20-33ms", ">33ms"};

static struct FrameStats {
    unsigned char on;
    uint64_t last_vblank, first_vblank, frequency;
    // Counts intervals between blanks, so the first blank, which only opens one, leaves it at 0.
    int32_t frames;
    double longest;
    int32_t longest_frame;
    uint64_t time_at_120;
    int32_t slow;
    double work_sum, work_max;
    uint32_t histogram[8];
    // Counter ticks the game stood still for the controls editor: in the frames counted, since
    // the last vertical blank, and in the frames counted by frame 120.
    uint64_t left_out, left_out_now, left_out_at_120;
} g_stats;

static int g_fast_forward;

void PortStatsInit(void)
{
    // An unset or empty value, or one that starts with 0, leaves statistics off.
    const char *env = Plat_EnvGet("SKV_STATS");
    Quon_VideoSetRefreshRate(PORT_TARGET_RATE);
    Quon_VideoSetVsyncMode(VSYNC_OFF_LIMITED);
    Quon_VideoSetTitle("Stakko: The Vantrel");
    if (env && *env && *env != '0') {
        g_stats.on = 1;
        g_stats.frequency = SDL_GetPerformanceFrequency();
        atexit(PortStatsReport);
    }
}

uint64_t PortStatsVblank(void)
{
    uint64_t now = SDL_GetPerformanceCounter();
    if (!g_stats.on) return now;
    // Zero stands for no blank yet: the first one only sets the starting point.
    if (g_stats.last_vblank == 0) {
        g_stats.first_vblank = now;
    } else {
        g_stats.frames++;
        // A 50 ms gap with 34 ms left out counts as a 16 ms frame.
        double interval = static_cast<double>(now - g_stats.last_vblank - g_stats.left_out_now) /
                          static_cast<double>(g_stats.frequency);
        if (interval > g_stats.longest) {
            g_stats.longest = interval;
            g_stats.longest_frame = g_stats.frames;
        }
        if (interval > k_slow_interval) g_stats.slow++;
    }
    // Folded in after the interval has used it and before the copy at frame 120, which must
    // include this frame's share.
    g_stats.left_out += g_stats.left_out_now;
    g_stats.left_out_now = 0;
    if (g_stats.frames == 120) {
        g_stats.time_at_120 = now;
        g_stats.left_out_at_120 = g_stats.left_out;
    }
    g_stats.last_vblank = now;
    return now;
}

void PortStatsLeaveOut(uint64_t ticks)
{
    // Before the first frame there is no time counted to leave it out of.
    if (g_stats.on && g_stats.last_vblank) g_stats.left_out_now += ticks;
}

int PortStatsWorkBucket(double seconds)
{
    // A duration equal to a limit goes to the higher bucket. 0.010 s passes 2, 4 and 8 ms and
    // stops at 12, giving bucket 3, "8-12ms".
    int bucket = 0;
    while (bucket < 7 && seconds >= k_work_limits[bucket]) bucket++;
    return bucket;
}

void PortStatsWork(void)
{
    if (!g_stats.on || g_stats.last_vblank == 0) return;
    double work = static_cast<double>(SDL_GetPerformanceCounter() - g_stats.last_vblank - g_stats.left_out_now) /
                  static_cast<double>(g_stats.frequency);
    g_stats.work_sum += work;
    if (work > g_stats.work_max) g_stats.work_max = work;
    g_stats.histogram[PortStatsWorkBucket(work)]++;
}

static double seconds_between(uint64_t from, uint64_t to)
{
    return static_cast<double>(to - from) / static_cast<double>(g_stats.frequency);
}

// Per frame, or 0 when the program ended before its first frame (a quit while a recording
// waited for its FIFO's reader): the report still says that it ran.
static double per_frame(double sum)
{
    return g_stats.frames ? sum / g_stats.frames : 0.0;
}

void PortStatsReport(void)
{
    if (!g_stats.on) return;
    // The report can come between two blanks, so ticks not yet folded in are added here.
    uint64_t left_out = g_stats.left_out + g_stats.left_out_now;
    // Moving the start later by the ticks left out removes them: a start at 10 s, 3 s left out and
    // an end at 30 s give 17 s.
    double total =
        g_stats.last_vblank ? seconds_between(g_stats.first_vblank + left_out, SDL_GetPerformanceCounter()) : 0.0;
    fprintf(stderr, "[stats] %ld frames in %.2f s: %.3f fps (target %.3f)\n", static_cast<long>(g_stats.frames), total,
            total > 0 ? g_stats.frames / total : 0.0, PORT_TARGET_RATE);
    // Leaves the start-up frames out of the rate. Only pauses since frame 120 are subtracted, and
    // left_out_now is not, because this span ends at the last blank.
    if (g_stats.frames > 240)
        fprintf(
            stderr, "[stats] after the first %d frames: %.3f fps\n", 120,
            (g_stats.frames - 120) /
                seconds_between(g_stats.time_at_120 + g_stats.left_out - g_stats.left_out_at_120, g_stats.last_vblank));
    fprintf(stderr,
            "[stats] work per frame: mean %.2f ms, max %.2f ms; longest frame %.2f ms (frame %ld); %ld frames over "
            "1.5x the frame time\n",
            per_frame(g_stats.work_sum) * 1000.0, g_stats.work_max * 1000.0, g_stats.longest * 1000.0,
            static_cast<long>(g_stats.longest_frame), static_cast<long>(g_stats.slow));
    fprintf(stderr, "[stats] work histogram:");
    for (int i = 0; i < 8; i++) fprintf(stderr, " %s %" PRIu32, k_work_labels[i], g_stats.histogram[i]);
    fprintf(stderr, "\n[stats] music emulation: %.2f ms per frame\n", per_frame(PortMusicTimeTotal()) * 1000.0);
    PortMusicQueueReport();
    PortInputLagReport();
}

void PortTitleUpdate(void)
{
    // With no key bound to the editor's row, the hint names the mouse instead.
    int key = ControlBindings[ROW_CONTROLS_EDITOR].key;
    const char *hint = key ? SDL_GetScancodeName(static_cast<SDL_Scancode>(key)) : "Right-click";
    char title[256];
    snprintf(title, sizeof title, "Stakko: The Vantrel%s   |   %s Controls", g_fast_forward ? " (fast forward)" : "",
             hint);
    Quon_VideoSetTitle(title);
}

void PortTitleMessage(const char *message)
{
    // Holds the 22-character prefix and the longest state message of the frame hook, 4607
    // characters.
    char title[4672];
    if (snprintf(title, sizeof title, "Stakko: The Vantrel - %s", message) >= 0) Quon_VideoSetTitle(title);
}

void PortFastForwardSet(int on)
{
    // Changes the flag alone: the caller switches the pacing and refreshes the title.
    g_fast_forward = on;
}

int PortFastForward(void)
{
    return g_fast_forward;
}
