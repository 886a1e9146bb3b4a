#include "port/board_io.h"

#include "platform/plat_env.h"
#include "platform/plat_file_user.h"
#include "port/pref_path.h"
#include "port/tools/runahead.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

static uint8_t g_image[EEPROM_SIZE];
static int32_t g_loaded;
static std::string g_path;
static int g_failure_reported;
// Set once the file at g_path is known to hold an image, nothing, or a kept copy of what it held.
static int g_overwritable;
// The image as the last real write left it, waiting for the frame's end: the game writes a
// value and its copy (and a new EEPROM's 523 transfers) in one frame, and the file must
// never hold half of them.
static uint8_t g_pending[EEPROM_SIZE];
// Set until g_pending reaches the file: a failed write stays pending.
static int g_pending_dirty;
// Set while another program holds the file so that g_pending could not reach it: the exit
// tries for a while, as the holder may let go.
static int g_held;
// While writes fail they are tried again no sooner than a second after the last failure, so
// that a full disk costs no frame.
constexpr int64_t RETRY_MS = 1000;
static int g_failing;
static int64_t g_failed_at;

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

enum { ZN_IMAGE = 0, ZN_LOADED = 2048, ZN_REGISTERS = 2052, ZN_LATCH_A = 2068, ZN_LATCH_B = 2069 };

static std::string named_path(void)
{
    const char *env = Plat_EnvGet("SKV_EEPROM");
    if (env && strcmp(env, "none") == 0) return {};
    return env && *env ? std::string(env) : PortPrefFilePath("eeprom.bin");
}

void PortEepromLoad(void)
{
    // Writes still waiting belong to the file being left.
    PortEepromFlush();
    g_loaded = 1;
    memset(g_image, 0xFF, sizeof g_image);
    std::string path = named_path();
    // A failure is said once for each file, and what another file waits for is never this one's.
    if (path != g_path) g_failure_reported = g_pending_dirty = g_held = g_failing = 0;
    g_path = path;
    g_overwritable = 0;
    if (g_path.empty()) return;
    // A FIFO or device named here is never waited on: it reads as a new EEPROM, and the
    // first write reports it.
    if (FILE *f = Quon_UserFileStream(g_path.c_str())) {
        size_t got = fread(g_image, 1, sizeof g_image, f);
        (void)got; // a short file leaves the rest of a new EEPROM
        fclose(f);
    }
}

static int span(int length, uint32_t offset)
{
    if (!g_loaded) PortEepromLoad();
    if (length <= 0 || offset >= EEPROM_SIZE) return 0;
    uint32_t room = EEPROM_SIZE - offset;
    return static_cast<uint32_t>(length) < room ? length : static_cast<int>(room);
}

int PortEepromRead(void *buffer, int length, uint32_t offset)
{
    int n = span(length, offset);
    if (n > 0) memcpy(buffer, g_image + offset, static_cast<size_t>(n));
    return n;
}

int PortEepromWrite(const void *buffer, int length, uint32_t offset)
{
    int n = span(length, offset);
    if (n <= 0) return n;
    memcpy(g_image + offset, buffer, static_cast<size_t>(n));
    // Hidden run-ahead frames are repeated for real, and saved then.
    if (g_path.empty() || PortRunaheadActive()) return n;
    static bool flushed_at_exit;
    if (!flushed_at_exit) flushed_at_exit = atexit(PortEepromFlushAtExit) == 0;
    memcpy(g_pending, g_image, sizeof g_image);
    g_pending_dirty = 1;
    return n;
}

// The copy goes to the first name where nothing is yet, NAME.old, NAME.old.1 ..., so it never
// overwrites a file of the user's, nor one a link there names. Null, or why it cannot be kept.
static const char *keep_copy(const std::string &contents)
{
    static std::string why;
    const std::string first = g_path + ".old";
    for (int n = 0; n < QUON_KEPT_NAMES; n++) {
        std::string name = Quon_KeptName(first, n);
        int taken = 0;
        const char *failed = Quon_UserFileCreateNew(name.c_str(), contents.data(), contents.size(), &taken);
        if (!failed) {
            fprintf(stderr, "[zn] %s is not an EEPROM image; its old contents are kept in %s\n", g_path.c_str(),
                    name.c_str());
            return nullptr;
        }
        if (!taken) {
            why = "it is not an EEPROM image, and its old contents cannot be kept in " + name + ": " + failed;
            return why.c_str();
        }
    }
    why = "it is not an EEPROM image, and its old contents cannot be kept: every name from " + first + " to " +
          Quon_KeptName(first, QUON_KEPT_NAMES - 1) + " is taken";
    return why.c_str();
}

// Set when the file could not be read for another program's hold on it: tried again later.
static int g_unread_held;

// A file of some other kind named by mistake (a short or long one; the game formats either)
// is copied beside itself before the first write over it, and one that is there but cannot
// be read is not written over at all. Null, or why it cannot be written.
static const char *keep_foreign_file(void)
{
    static std::string why;
    uint64_t size = 0;
    int fd = Quon_UserFileOpen(g_path.c_str(), &size);
    g_unread_held = 0;
    if (fd < 0) {
        int refused = QUON_REFUSED_OTHER;
        const char *reason = Quon_UserFileRefusal(&refused);
        // Nothing there, or nothing a write could go over: the replace says why for itself.
        if (refused == QUON_REFUSED_ABSENT || refused == QUON_REFUSED_NOT_REGULAR) return nullptr;
        // Held by another program, it may well be an image: tried again as a held file is.
        g_unread_held = refused == QUON_REFUSED_HELD;
        why = g_unread_held ? reason : std::string("it cannot be read, so its old contents cannot be kept: ") + reason;
        return why.c_str();
    }
    if (size == 0 || size == EEPROM_SIZE) {
        Quon_UserFileClose(fd);
        return nullptr;
    }
    // A copy that large would be no typo's: the file is left as it is.
    std::string contents(size <= (64u << 20) ? size : 0, '\0');
    bool read = !contents.empty() && Quon_UserFileRead(fd, contents.data(), size) == size;
    Quon_UserFileClose(fd);
    if (!read) return "it is not an EEPROM image, and a copy of it cannot be kept";
    return keep_copy(contents);
}

// Null, or why the pending image is not in the file.
static const char *write_pending(void)
{
    const char *why = g_overwritable ? nullptr : keep_foreign_file();
    // Replaced whole, so a kill leaves the old file or the new one; the old file's
    // permissions are kept.
    if (why) {
        g_held = g_unread_held;
        return why;
    }
    g_overwritable = 1;
    why = Quon_UserFileReplace(g_path.c_str(), g_pending, sizeof g_pending, nullptr);
    g_held = why && Quon_UserFileReplaceFailure() == QUON_REPLACE_HELD;
    return why;
}

// A failure is said once, and again only after a write has reached the file since: each loss
// of the game's records is told, never the same one at every frame.
static void report(const char *why)
{
    if (!why) {
        g_failure_reported = 0;
        return;
    }
    if (g_failure_reported) return;
    fprintf(stderr, "[zn] cannot write %s: %s\n", g_path.c_str(), why);
    g_failure_reported = 1;
}

// The pending image written; null, or why it is still pending.
static const char *try_pending(void)
{
    const char *why = write_pending();
    g_pending_dirty = g_failing = why != nullptr;
    if (why) g_failed_at = g_clock();
    return why;
}

void PortEepromFlush(void)
{
    if (!g_pending_dirty || (g_failing && g_clock() - g_failed_at < RETRY_MS)) return;
    report(try_pending());
}

// No frame waits now: another program that holds the file may let go. Tried for 2 seconds in
// all, no try begun that could end past them: one takes at most as long as the longest so
// far and all the waiting a replace of a held file may do besides. Contents that never
// reached the file are said lost, whatever was said before, and given up.
void PortEepromFlushAtExit(void)
{
    if (!g_pending_dirty) return;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point give_up = Clock::now() + std::chrono::seconds(2);
    const std::chrono::milliseconds pause(50), waits(QUON_REPLACE_HELD_WAIT_MS);
    Clock::time_point started = Clock::now();
    const char *why = try_pending();
    Clock::duration longest = Clock::now() - started;
    while (g_held && Clock::now() + pause + longest + waits < give_up) {
        std::this_thread::sleep_for(pause);
        started = Clock::now();
        why = try_pending();
        longest = std::max(longest, Clock::now() - started);
    }
    g_failure_reported = 0;
    report(why);
    g_pending_dirty = 0;
}

int PortZnStateSize(void)
{
    return ZN_STATE_SIZE;
}

static void put_u32(uint8_t *p, uint32_t v)
{
    for (int k = 0; k < 4; k++) p[k] = static_cast<uint8_t>(v >> (8 * k));
}

static uint32_t get_u32(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<uint32_t>(p[3]) << 24;
}

void PortZnStateSave(void *block)
{
    uint8_t *b = static_cast<uint8_t *>(block);
    memcpy(b + ZN_IMAGE, g_image, sizeof g_image);
    put_u32(b + ZN_LOADED, static_cast<uint32_t>(g_loaded));
    for (uint32_t i = 0; i < 4; i++) put_u32(b + ZN_REGISTERS + 4 * i, PortBoardRegisterRead(i));
    b[ZN_LATCH_A] = PortCounterOutputs();
    b[ZN_LATCH_B] = PortLockoutOutputs();
}

void PortZnStateLoad(const void *block)
{
    const uint8_t *b = static_cast<const uint8_t *>(block);
    memcpy(g_image, b + ZN_IMAGE, sizeof g_image);
    g_loaded = static_cast<int32_t>(get_u32(b + ZN_LOADED));
    for (uint32_t i = 0; i < 4; i++) PortBoardRegisterWrite(i, get_u32(b + ZN_REGISTERS + 4 * i));
    PortCounterOutputClear(0xFF);
    PortCounterOutputSet(b[ZN_LATCH_A]);
    PortLockoutOutputClear(0xFF);
    PortLockoutOutputSet(b[ZN_LATCH_B]);
}
