// The EEPROM's writes off the frame thread: a thread of their own makes each try, always of the
// game's last image, while the frames run on; the frame's end only hands the image over and
// takes the verdict of a try that has ended. One try at most is under way. The try reads its
// job and the file's record and writes only its verdict; the frame thread reads that once it
// has joined the try.
#include "platform/plat_file_user.h"
#include "port/board_io.h"
#include "port/eeprom_file.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

// The image as the game's last real write left it, waiting for the frame's end: the game
// writes a value and its copy (and a new EEPROM's 523 transfers) in one frame, and the file
// must never hold half of them.
static uint8_t g_pending[EEPROM_SIZE];
// Set until g_pending reaches the file: a failed write stays pending. g_puts counts the
// game's writes, so that a try of an older image leaves a newer one pending.
static int g_dirty;
static uint32_t g_puts;
// While writes fail they are tried again no sooner than a second after the last failure, so
// that a full disk costs no more than a try a second.
constexpr int64_t RETRY_MS = 1000;
static int g_failing;
static int64_t g_failed_at;
// Set while another program holds the file so that the image could not reach it: the exit
// tries for a while, as the holder may let go.
static int g_held;
// A failure is said once, and again only after a write has reached the file since.
static int g_failure_reported;

static struct {
    uint8_t image[EEPROM_SIZE];
    uint32_t puts;
    int failed, held;
    char why[EEPROM_WHY_ROOM];
} g_job;
static std::thread g_writer;
static std::atomic<bool> g_tried;

static int64_t steady_ms(void)
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

static PortEepromClockFn g_clock = steady_ms;

PortEepromClockFn PortEepromSetClock(PortEepromClockFn clock)
{
    PortEepromClockFn old = g_clock;
    g_clock = clock ? clock : steady_ms;
    return old;
}

// Each loss of the game's records is told, never the same one at every try.
static void report(const char *why)
{
    if (!why) {
        g_failure_reported = 0;
        return;
    }
    if (g_failure_reported) return;
    fprintf(stderr, "[eeprom] cannot write %s: %s\n", g_eeprom_file.target, why);
    g_failure_reported = 1;
}

static void try_job(void)
{
    g_job.failed = EepromFileWrite(g_job.image, g_job.why) != 0;
    g_job.held = g_eeprom_file.held;
}

static void write_job(void)
{
    try_job();
    report(g_job.failed ? g_job.why : nullptr);
    g_tried.store(true, std::memory_order_release);
}

static void take_verdict(void)
{
    if (!g_job.failed && g_job.puts == g_puts) g_dirty = 0;
    g_failing = g_job.failed;
    g_held = g_job.held;
    if (g_failing) g_failed_at = g_clock();
}

static void hand_over(void)
{
    memcpy(g_job.image, g_pending, sizeof g_pending);
    g_job.puts = g_puts;
}

static void start_job(void)
{
    hand_over();
    g_tried.store(false, std::memory_order_relaxed);
    try {
        g_writer = std::thread(write_job);
    } catch (const std::system_error &) {
        // Without a thread the frame waits for the disk, as it did before there was one.
        write_job();
        take_verdict();
    }
}

void PortEepromWait(void)
{
    if (!g_writer.joinable()) return;
    g_writer.join();
    take_verdict();
}

void PortEepromFlush(void)
{
    if (g_writer.joinable()) {
        if (!g_tried.load(std::memory_order_acquire)) return;
        PortEepromWait();
    }
    if (!g_dirty || (g_failing && g_clock() - g_failed_at < RETRY_MS)) return;
    start_job();
}

static bool g_flushed_at_exit;

void EepromWriterWatchExit(void)
{
    if (!g_flushed_at_exit) g_flushed_at_exit = atexit(PortEepromFlushAtExit) == 0;
}

void EepromWriterPut(const uint8_t *image)
{
    EepromWriterWatchExit();
    memcpy(g_pending, image, sizeof g_pending);
    g_dirty = 1;
    g_puts++;
}

void EepromWriterPutUnsaved(const uint8_t *image)
{
    EepromWriterPut(image);
    g_failure_reported = g_failing = 1;
    g_failed_at = g_clock();
}

void EepromWriterForget(void)
{
    g_dirty = g_failing = g_held = g_failure_reported = 0;
}

using Clock = std::chrono::steady_clock;

// The try under way ended, or the time is up: whether it ended.
static bool wait_for_job(Clock::time_point give_up)
{
    while (g_writer.joinable() && !g_tried.load(std::memory_order_acquire)) {
        if (Clock::now() >= give_up) {
            g_writer.detach();
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    PortEepromWait();
    return true;
}

static void say_lost(const char *why)
{
    fprintf(stderr, "[eeprom] the settings and records of this run were not saved in %s: %s\n", g_eeprom_file.target,
            why);
}

// A run that could not read its file keeps its image in a file of its own: named last.
static void say_kept(void)
{
    const EepromFile &f = g_eeprom_file;
    if (f.unread && f.kept)
        fprintf(stderr, "[eeprom] the settings and records of this run are in %s, as %s could not be read\n", f.target,
                f.path);
}

// The exit's own tries, once no other is under way: another program that holds the file may
// let go. Tried until 2 seconds after the exit began, no try begun that could end past them:
// one takes at most as long as the longest so far and all the waiting a replace of a held file
// may do besides. Whether the image reached its file.
static bool try_until(Clock::time_point give_up)
{
    const std::chrono::milliseconds pause(50), waits(QUON_REPLACE_HELD_WAIT_MS);
    Clock::duration longest = Clock::duration::zero();
    for (;;) {
        Clock::time_point started = Clock::now();
        hand_over();
        try_job();
        take_verdict();
        longest = std::max(longest, Clock::now() - started);
        if (!g_failing) return true;
        if (!g_held || Clock::now() + pause + longest + waits >= give_up) return false;
        std::this_thread::sleep_for(pause);
    }
}

// No frame waits now. Contents that never reached the file are said lost, whatever was said
// before, and given up.
void PortEepromFlushAtExit(void)
{
    const Clock::time_point give_up = Clock::now() + std::chrono::seconds(2);
    // The try still under way may yet change where the image goes: the line names no file.
    if (!wait_for_job(give_up)) {
        fprintf(stderr, "[eeprom] the settings and records of this run were not saved: their write did not end "
                        "within 2 seconds\n");
        return;
    }
    if (g_dirty && !try_until(give_up)) {
        say_lost(g_job.why);
    } else {
        say_kept();
    }
    g_dirty = g_failure_reported = 0;
}
