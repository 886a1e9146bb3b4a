// The CD drive's command processor on the CUE sheet's tracks: positions, play,
// data reads, the XA filter and mode; and the wrappers the SDK offers on it.
#include "quon/spu/libcd.h"

#include "platform/sdl3_audio.h"
#include "quon/log/log.h"
#include "quon/spu/spu.h"

#include <cstring>

// The position in the table is the command number, so the order must not change. The "?" entries
// hold the places of numbers without a name: they keep CdlGetTN at 19 and CdlReadS at 27.
static const char *const k_command_names[CD_COMMAND_NAMES] = {
    "CdlSync",    "CdlNop",      "CdlSetloc",  "CdlPlay",    "CdlForward", "CdlBackward", "CdlReadN",
    "CdlStandby", "CdlStop",     "CdlPause",   "CdlReset",   "CdlMute",    "CdlDemute",   "CdlSetfilter",
    "CdlSetmode", "CdlGetparam", "CdlGetlocL", "CdlGetlocP", "?",          "CdlGetTN",    "CdlGetTD",
    "CdlSeekL",   "CdlSeekP",    "?",          "?",          "?",          "?",           "CdlReadS",
};
static const char *const k_interrupt_names[6] = {"NoIntr",      "DataReady", "Complete",
                                                 "Acknowledge", "DataEnd",   "DiskError"};

const char *CdCommandName(int command)
{
    return command >= 0 && command < CD_COMMAND_NAMES ? k_command_names[command] : "?";
}

const char *CdInterruptName(int interrupt)
{
    return interrupt >= 0 && interrupt < 6 ? k_interrupt_names[interrupt] : "none";
}

// Tens go in the high four bits and units in the low four, so 59 becomes 0x59. Two digits are all
// that fit, which limits v to 0 to 99.
static uint8_t ToBcd(int v)
{
    return (uint8_t)((v / 10) << 4 | v % 10);
}

static int FromBcd(uint8_t v)
{
    return (v >> 4) * 10 + (v & 15);
}

// Sector 0 lies two seconds into the disc.
void CdIntToPos(int sector, uint8_t pos[4])
{
    // A second is 75 frames and a minute 4500. Sector 16 gives 166 frames, which is 0 minutes, 2
    // seconds and 16 frames, stored as 00 02 16 in BCD.
    int frames = sector + 150;
    pos[0] = ToBcd(frames / 4500);
    pos[1] = ToBcd(frames / 75 % 60);
    pos[2] = ToBcd(frames % 75);
    pos[3] = 0;
}

// Undoes CdIntToPos: 00 02 16 gives 2 * 75 + 16 - 150 = 16. The fourth byte is ignored, and four
// zero bytes give -150, a sector before the first one.
int CdPosToInt(const uint8_t pos[4])
{
    return (FromBcd(pos[0]) * 60 + FromBcd(pos[1])) * 75 + FromBcd(pos[2]) - 150;
}

// These are bits, so that CdlGetTD can ask for both at once.
enum : uint8_t { NEEDS_PARAM = 1, NEEDS_RESULT = 2 };

static uint8_t Needs(int command)
{
    switch (command) {
    case CdlSetloc:
    case CdlSetfilter:
    case CdlSetmode: return NEEDS_PARAM;
    case CdlNop:
    case CdlGetlocL:
    case CdlGetTN: return NEEDS_RESULT;
    case CdlGetTD: return NEEDS_PARAM | NEEDS_RESULT;
    default: return 0;
    }
}

// Must run before anything reads param, because Execute and the CdlSetmode test in CD_command use
// it unchecked. A command that needs both pointers gets one combined message, whichever of them is
// null.
static bool MissingArguments(int command, const uint8_t *param, const uint8_t *result)
{
    uint8_t needs = Needs(command);
    bool no_param = (needs & NEEDS_PARAM) && !param, no_result = (needs & NEEDS_RESULT) && !result;
    if (needs == (NEEDS_PARAM | NEEDS_RESULT) && (no_param || no_result))
        QUON_LOGE("%s got NULL param/result", CdCommandName(command));
    else if (no_param)
        QUON_LOGE("%s got NULL param", CdCommandName(command));
    else if (no_result)
        QUON_LOGE("%s got NULL result", CdCommandName(command));
    return no_param || no_result;
}

// Clearing positioned along with the file makes the next CdlPlay open and seek again instead of
// using a closed handle. Callers hold the audio lock.
static void CloseTrackFile(void)
{
    if (g_cd.track_file) std::fclose(g_cd.track_file);
    g_cd.track_file = nullptr;
    g_cd.track_of_file = -1;
    g_cd.positioned = 0;
}

// The file a track lies in begins its index-01 offset before the track's start.
static int TrackEndSector(const CueTrack &t)
{
    // With a start of 1150, an index-01 offset of 150 and a file of 2000 sectors, the file begins
    // at 1000 and the track ends at 3000.
    return t.start_sector - t.index01_frames + get_file_size_in_sectors(t.path);
}

static uint8_t Play(void)
{
    // Without the DA mode bit the command still completes, but nothing starts and playing keeps
    // its value.
    if (!(g_cd.mode & CD_MODE_DA)) {
        Quon_Log(LOG_WARN, __FILE__, __LINE__, "quon_play", "CdlModeDA not active, audio will not be played");
        return CD_INTR_COMPLETE;
    }
    // CdlPause leaves positioned set, so a play after it goes on without a new seek. CdlSetloc and
    // CdlStop clear it, which forces the track to be looked up again.
    if (!g_cd.positioned && open_track_at_cd_pos() != 0) return CD_INTR_DISK_ERROR;
    g_cd.da_position = g_cd.da_fill = 0;
    g_cd.playing = 1;
    return CD_INTR_COMPLETE;
}

static uint8_t Read(void)
{
    int sector = CdPosToInt(g_cd.position);
    if (g_cd.mode & CD_MODE_XA) {
        // The XA path opens one sector early and stores that position: a read set to sector 1000
        // leaves g_cd.position at 999, the base GetlocL counts from.
        CdIntToPos(sector - 1, g_cd.position);
        g_cd.positioned = 0;
        if (open_track_at_cd_pos() != 0) return CD_INTR_DISK_ERROR;
        // The filter was set by an earlier CdlSetfilter and has to outlive the memset, which also
        // returns sector_counter to zero.
        uint8_t file = g_cd.xa.filter_file, channel = g_cd.xa.filter_channel;
        std::memset(&g_cd.xa, 0, sizeof g_cd.xa);
        g_cd.xa.active = 1;
        g_cd.xa.filter_file = file;
        g_cd.xa.filter_channel = channel;
    } else {
        // A plain data read opens no file here. It only records the wanted sector and marks the
        // held one as stale.
        g_cd.sector_number = sector;
        g_cd.sector_valid = 0;
        g_cd.sector_parts_taken = 0;
    }
    // Reached only when the start succeeded; a failed XA open returns earlier and leaves playing
    // and the reading bit as they were.
    g_cd.playing = 1;
    g_cd.status |= CD_STATUS_READING;
    return CD_INTR_COMPLETE;
}

static uint8_t GetTD(const uint8_t *param, uint8_t *out)
{
    if (!g_cd.tracks_valid || g_cd.track_count < 1) return CD_INTR_DISK_ERROR;
    int number = FromBcd(param[0]), sector = -1;
    // Track number 0 asks for the end of the disc, taken as the end of the last track in the
    // table.
    if (number == 0) {
        sector = TrackEndSector(g_cd.tracks[g_cd.track_count - 1]);
    } else {
        for (int i = 0; i < g_cd.track_count; i++)
            if (g_cd.tracks[i].number == number) sector = g_cd.tracks[i].start_sector;
    }
    // The -1 from the start is still there when no track has the number asked for.
    if (sector < 0) return CD_INTR_DISK_ERROR;
    uint8_t pos[4];
    CdIntToPos(sector, pos);
    // Only minutes and seconds are returned and the frames are dropped: a track at sector 1000
    // lies at 1150 frames, or 15 seconds and 25 frames, and answers 00 15.
    out[0] = g_cd.status;
    out[1] = pos[0];
    out[2] = pos[1];
    return CD_INTR_COMPLETE;
}

static uint8_t GetlocL(uint8_t *out)
{
    int sector = CdPosToInt(g_cd.position);
    if (g_cd.xa.active) sector += g_cd.xa.sector_counter;
    CdIntToPos(sector, out);
    // Replaces the zero that CdIntToPos left in the fourth byte. The four bytes after it stay zero
    // from CD_command's buffer.
    out[3] = g_cd.mode;
    return CD_INTR_COMPLETE;
}

// Runs one command under the audio lock; the interrupt kind it ends with.
static uint8_t Execute(int command, const uint8_t *param, uint8_t *out)
{
    switch (command) {
    case CdlNop:
        out[0] = g_cd.status;
        if (!g_cd.shell_open) return CD_INTR_COMPLETE;
        // The error bit goes into the reply only; g_cd.status is not changed.
        out[0] |= 1;
        out[1] = CD_ERROR_SHELL_OPEN;
        return CD_INTR_DISK_ERROR;
    case CdlSetloc:
        // Only stores the position. The file is found and opened by the play or XA read that
        // follows, so a bad position is not reported here.
        std::memcpy(g_cd.position, param, 4);
        g_cd.positioned = 0;
        return CD_INTR_COMPLETE;
    case CdlPlay: return Play();
    case CdlReadN:
    case CdlReadS: return Read();
    case CdlStop:
        g_cd.playing = 0;
        g_cd.status &= (uint8_t)~CD_STATUS_READING;
        CloseTrackFile();
        return CD_INTR_COMPLETE;
    // Unlike CdlStop, this keeps the track file open and positioned, so that play can resume.
    case CdlPause:
        g_cd.playing = 0;
        g_cd.status &= (uint8_t)~CD_STATUS_READING;
        return CD_INTR_COMPLETE;
    case CdlMute:
    case CdlDemute: g_cd.muted = command == CdlMute; return CD_INTR_COMPLETE;
    case CdlSetfilter:
        g_cd.xa.filter_file = param[0];
        g_cd.xa.filter_channel = param[1];
        return CD_INTR_COMPLETE;
    case CdlSetmode: g_cd.mode = param[0]; return CD_INTR_COMPLETE;
    case CdlGetlocL: return GetlocL(out);
    case CdlGetTN:
        if (!g_cd.tracks_valid) return CD_INTR_DISK_ERROR;
        out[0] = g_cd.status;
        out[1] = ToBcd(1);
        // The last track is the number of table entries in BCD, so 12 tracks answer 0x12.
        out[2] = ToBcd(g_cd.track_count);
        return CD_INTR_COMPLETE;
    case CdlGetTD: return GetTD(param, out);
    // Commands without a case, such as CdlSeekL, report completion and change nothing.
    default: return CD_INTR_COMPLETE;
    }
}

// Returns -1 for a number out of range, -2 for a missing pointer, 255 for CdlNop with the shell
// open and 1 otherwise. A disk error from another command also returns 1, so callers must look at
// last_interrupt to see it.
int CD_command(int command, const uint8_t *param, uint8_t *result)
{
    // Only the low byte counts: 0x102 is taken as 2.
    if (command < 0 || command > 255) command &= 0xFF;
    if (command >= CD_COMMAND_LIMIT) {
        QUON_LOGE("com %X invalid", command);
        return -1;
    }
    if (MissingArguments(command, param, result)) return -2;
    // The audio output opens outside the lock it creates.
    if (command == CdlSetmode && (param[0] & (CD_MODE_DA | CD_MODE_XA))) Quon_AudioInit();
    // Starts at zero so that bytes a command does not fill are defined, and lets Execute write a
    // reply even when result is null.
    uint8_t out[8] = {};
    Quon_AudioLock();
    uint8_t interrupt = Execute(command, param, out);
    std::memcpy(g_cd.result, out, sizeof out);
    g_cd.result_length = command == CdlGetlocL ? 8 : 3;
    g_cd.last_interrupt = interrupt;
    // Copied under the lock but called after it is released, so the callback does not run with the
    // audio lock held.
    CdCallback sync = g_cd.sync_callback;
    Quon_AudioUnlock();
    // All eight bytes are copied whatever result_length says, so the caller's buffer must hold
    // eight.
    if (result) std::memcpy(result, out, sizeof out);
    if (sync) sync(interrupt, out);
    CdRaiseEvent();
    return command == CdlNop && interrupt == CD_INTR_DISK_ERROR ? 255 : 1;
}

// For these commands param is a disc position, which CdIssueCommand hands to CdlSetloc first.
static bool PositionsFirst(int command)
{
    return command == CdlPlay || command == CdlReadN || command == CdlSeekL || command == CdlSeekP ||
           command == CdlReadS;
}

int CdIssueCommand(int command, const uint8_t *param, uint8_t *result)
{
    // The sync callback is taken out while the helper commands run, so it sees none of them, and
    // is put back at the end.
    CdCallback held = CdSyncCallback(nullptr);
    int done = 0;
    for (int attempt = 0; attempt < 4 && !done; attempt++) {
        uint8_t status[8];
        // With the shell open the status probe would fail each time, so it is skipped and the
        // command is sent anyway. A failed probe or CdlSetloc uses up one of the four attempts.
        if (!g_cd.shell_open && CD_command(CdlNop, nullptr, status) != 1) continue;
        if (param && PositionsFirst(command) && CD_command(CdlSetloc, param, nullptr) != 1) continue;
        // A disk error still counts as done, because CD_command returns 1 for it. CdlNop with the
        // shell open returns 255, so it uses all four attempts and gives 0.
        done = CD_command(command, param, result) == 1;
    }
    CdSyncCallback(held);
    return done;
}

int CdIssueCommandNoResult(int command, const uint8_t *param)
{
    // A buffer of its own keeps commands that need a result from being refused with -2.
    uint8_t result[8];
    return CdIssueCommand(command, param, result);
}

int CdIssueCommandComplete(int command, const uint8_t *param, uint8_t *result)
{
    uint8_t own[8];
    // Adds the check that CdIssueCommand leaves out: the last command must also have ended in
    // completion, not in a disk error.
    return CdIssueCommand(command, param, result ? result : own) && g_cd.last_interrupt == CD_INTR_COMPLETE;
}

int CdLastResult(uint8_t result[8])
{
    // One lock around both reads keeps the reply and the interrupt from the same command.
    Quon_AudioLock();
    std::memcpy(result, g_cd.result, 8);
    int interrupt = g_cd.last_interrupt;
    Quon_AudioUnlock();
    return interrupt;
}

// Bytes in the order left-to-left, left-to-right, right-to-right, right-to-left.
void CdSetVolumeMatrix(const uint8_t volumes[4])
{
    Quon_AudioLock();
    g_cd.matrix[0] = volumes[0];
    g_cd.matrix[1] = volumes[1];
    // The last two bytes change places: the matrix holds right-to-left before right-to-right.
    g_cd.matrix[2] = volumes[3];
    g_cd.matrix[3] = volumes[2];
    // Both 127 and 128 count as full volume. Unity also needs both crossed volumes at zero, as
    // with 128, 0, 128, 0.
    bool full_left = volumes[0] == 127 || volumes[0] == 128, full_right = volumes[2] == 127 || volumes[2] == 128;
    g_cd.matrix_unity = full_left && full_right && volumes[1] == 0 && volumes[3] == 0;
    Quon_AudioUnlock();
}

// Resets the drive but keeps the track table and the callbacks, so a CUE sheet parsed earlier
// stays loaded. With the shell open the reset is still carried out and -1 is returned.
int CdInit(void)
{
    Quon_AudioLock();
    CloseTrackFile();
    g_cd.mode = 0;
    g_cd.status = g_cd.shell_open ? CD_STATUS_SHELL_OPEN : CD_STATUS_MOTOR;
    g_cd.status2 = 0;
    g_cd.playing = 0;
    g_cd.muted = 0;
    std::memset(g_cd.position, 0, sizeof g_cd.position);
    std::memset(&g_cd.xa, 0, sizeof g_cd.xa);
    g_cd.da_position = g_cd.da_fill = 0;
    g_cd.sector_valid = 0;
    g_cd.last_interrupt = g_cd.shell_open ? CD_INTR_DISK_ERROR : CD_INTR_COMPLETE;
    int result = g_cd.shell_open ? -1 : 0;
    Quon_AudioUnlock();
    CdSetInterruptHandler(2, CdLine2Idle);
    return result;
}

int CdInitAudio(void)
{
    int result = CdInit();
    // The first pair of writes happens only if both registers read zero; the writes after it are
    // unconditional.
    if (Quon_SpuRead(0x1B8) == 0 && Quon_SpuRead(0x1BA) == 0) {
        Quon_SpuWrite(0x180, 0x3FFF);
        Quon_SpuWrite(0x182, 0x3FFF);
    }
    Quon_SpuWrite(0x1B0, 0x3FFF);
    Quon_SpuWrite(0x1B2, 0x3FFF);
    Quon_SpuWrite(0x1AA, 0xC001);
    static const uint8_t k_unity[4] = {128, 0, 128, 0};
    CdSetVolumeMatrix(k_unity);
    // This is CdInit's result; the audio setup above runs even when it is -1.
    return result;
}

uint8_t CdStatus(void)
{
    return g_cd.status;
}

uint8_t CdMode(void)
{
    return g_cd.mode;
}

uint8_t CdStatusExtra(void)
{
    return g_cd.status2;
}

// After an XA read this is one sector before the position given to CdlSetloc, because Read stores
// the earlier one.
void CdPosition(uint8_t pos[4])
{
    std::memcpy(pos, g_cd.position, 4);
}

// Returns the callback it replaces so that the caller can put it back, as CdIssueCommand does.
// Null turns the call off.
CdCallback CdSyncCallback(CdCallback callback)
{
    Quon_AudioLock();
    CdCallback old = g_cd.sync_callback;
    g_cd.sync_callback = callback;
    Quon_AudioUnlock();
    return old;
}

CdCallback CdReadyCallback(CdCallback callback)
{
    Quon_AudioLock();
    CdCallback old = g_cd.ready_callback;
    g_cd.ready_callback = callback;
    Quon_AudioUnlock();
    return old;
}

void CdSetSectorReadHook(int (*hook)(int sector, uint8_t *buffer))
{
    Quon_AudioLock();
    g_cd.sector_read_hook = hook;
    Quon_AudioUnlock();
}

// Opening counts as a change of disc, so the next lookup reads the new one.
void CdSetShellOpen(int open)
{
    Quon_AudioLock();
    // Counts only the step from closed to open: opening twice in a row adds one, and closing adds
    // nothing.
    if (open && !g_cd.shell_open) g_cd.media_changes++;
    g_cd.shell_open = open != 0;
    // Both bits are cleared before one is set, so the shell and motor bits are not left on
    // together.
    g_cd.status = (uint8_t)((g_cd.status & ~(CD_STATUS_SHELL_OPEN | CD_STATUS_MOTOR)) |
                            (open ? CD_STATUS_SHELL_OPEN : CD_STATUS_MOTOR));
    Quon_AudioUnlock();
}
