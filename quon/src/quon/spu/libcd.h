#pragma once
// The CD layer's state and its audio path into the sound processor's CD ring.

#include <cstdint>
#include <cstdio>

enum : uint8_t { CD_MODE_DA = 0x01, CD_MODE_XA_FILTER = 0x08, CD_MODE_XA = 0x40 };
enum : uint8_t { CD_INTR_NONE = 0, CD_INTR_COMPLETE = 2, CD_INTR_DATA_END = 4, CD_INTR_DISK_ERROR = 5 };
enum : uint8_t {
    CD_STATUS_ERROR = 0x01,
    CD_STATUS_MOTOR = 0x02,
    CD_STATUS_SHELL_OPEN = 0x10,
    CD_STATUS_READING = 0x20
};
// The error byte a command answers with while the shell is open.
enum : uint8_t { CD_ERROR_SHELL_OPEN = 0x08 };

// Command numbers; numbers below CD_COMMAND_LIMIT without a case succeed doing nothing.
enum CdCommand : int {
    CdlSync = 0,
    CdlNop = 1,
    CdlSetloc = 2,
    CdlPlay = 3,
    CdlReadN = 6,
    CdlStop = 8,
    CdlPause = 9,
    CdlMute = 11,
    CdlDemute = 12,
    CdlSetfilter = 13,
    CdlSetmode = 14,
    CdlGetlocL = 16,
    CdlGetTN = 19,
    CdlGetTD = 20,
    CdlSeekL = 21,
    CdlSeekP = 22,
    CdlReadS = 27,
};
enum : int { CD_COMMAND_NAMES = 28, CD_COMMAND_LIMIT = 32 };

// A file found on the disc: its position (BCD minute, second, frame) and size.
struct CdlFILE {
    uint8_t position[4];
    uint32_t size;
    char name[16];
};
enum : int { CD_DA_BUFFER_BYTES = 18816, CD_SECTOR_BYTES = 2352, CD_XA_MAX_FRAMES = 4032, CD_MAX_TRACKS = 99 };
// Sector numbers of a disc of 100 minutes, the most a position can name.
enum : int { CD_MAX_SECTORS = 100 * 60 * 75 };

typedef void (*CdCallback)(uint8_t interrupt, uint8_t *result);

struct CueTrack {
    char path[512];
    int32_t index01_frames;
    int32_t start_sector;
    int32_t number;
    int32_t type; // 0 AUDIO, 1 MODE1/2352, 2 MODE2/2352, 3 other
    int32_t valid;
};

struct CdXaState {
    uint8_t active;
    uint8_t filter_file, filter_channel;
    uint8_t end;
    int16_t decoded[CD_XA_MAX_FRAMES][2];
    int32_t decoded_count, consumed_count;
    int32_t adpcm_history[2][2];  // per channel: newest, older
    int16_t interp_history[4][2]; // oldest first
    uint32_t resample_position;   // 16.16
    int32_t sector_counter;
};

struct CdState {
    uint8_t status, mode, status2;
    CdCallback sync_callback, ready_callback;
    int (*sector_read_hook)(int sector, uint8_t *buffer);
    int32_t debug;
    int32_t media_changes;
    int32_t shell_open;
    uint8_t tracks_valid;
    int32_t track_count;
    CueTrack tracks[CD_MAX_TRACKS];
    char cue_folder[512];
    uint8_t position[4]; // minute, second, frame (BCD), and a byte
    uint8_t result[8];
    int32_t result_length;
    int32_t last_interrupt;
    FILE *track_file;
    int32_t track_of_file;
    uint8_t playing;
    uint8_t positioned;
    uint8_t da_buffer[CD_DA_BUFFER_BYTES];
    int32_t da_position, da_fill; // frames
    uint8_t muted;
    uint8_t matrix[4]; // left-to-left, left-to-right, right-to-left, right-to-right; 128 = unity
    int32_t matrix_unity;
    CdXaState xa;
    uint8_t sector[CD_SECTOR_BYTES];
    uint8_t sector_valid;
    int32_t sector_number;
    int32_t sector_parts_taken;
};

extern CdState g_cd;

// Writes at most max_frames stereo frames (left, right) and returns how many.
int mix_cd_audio(int16_t *frames, int max_frames);
// True when mix_cd_audio would return 0 and leave everything as it was; call
// with the audio lock held.
bool cd_audio_idle();
// Posted to the kernel when a CD-DA track file ends.
void cd_track_end();

// The kernel services the CD layer needs, bound by whoever owns the kernel;
// unbound, a track end is dropped with a warning and the rest does nothing.
typedef void (*CdHandler)(void);
struct CdKernelHooks {
    void (*post)(void (*callback)());
    void (*raise)(uint32_t event_class, uint32_t spec);
    CdHandler (*set_interrupt_handler)(int line, CdHandler handler);
    CdHandler (*set_dma_callback)(int channel, CdHandler callback);
};
void Quon_CdSetKernelHooks(const CdKernelHooks *hooks);
// The CD event every command ends with.
void CdRaiseEvent(void);
void CdSetInterruptHandler(int line, CdHandler handler);
void CdSetDmaCallback(CdHandler callback);

// Commands: 1 done, 255 for a status asked with the shell open, -1 for a number past
// the command set, -2 for a missing parameter or result (each with its message).
int CD_command(int command, const uint8_t *param, uint8_t *result);
// Up to four attempts, each after a status request and, for the commands that read
// at a place, the position; 1 done, 0 not.
int CdIssueCommand(int command, const uint8_t *param, uint8_t *result);
int CdIssueCommandNoResult(int command, const uint8_t *param);
// Done and ended with Complete.
int CdIssueCommandComplete(int command, const uint8_t *param, uint8_t *result);
// The last command's eight result bytes; returns its interrupt kind.
int CdLastResult(uint8_t result[8]);
// Four bytes in the order left-to-left, left-to-right, right-to-right, right-to-left.
void CdSetVolumeMatrix(const uint8_t volumes[4]);
int CdInit(void);
int CdInitAudio(void);
uint8_t CdStatus(void);
uint8_t CdMode(void);
uint8_t CdStatusExtra(void);
void CdPosition(uint8_t pos[4]);
CdCallback CdSyncCallback(CdCallback callback);
CdCallback CdReadyCallback(CdCallback callback);
void CdSetSectorReadHook(int (*hook)(int sector, uint8_t *buffer));
void CdSetShellOpen(int open);
const char *CdCommandName(int command);
const char *CdInterruptName(int interrupt);
void CdIntToPos(int sector, uint8_t pos[4]);
int CdPosToInt(const uint8_t pos[4]);

// CUE sheets and the track files.
int parse_cue_file(const char *path);
int get_file_size_in_sectors(const char *path);
int open_track_at_cd_pos(void);
// The track whose span holds the sector, or -1.
int CdTrackOfSector(int sector);
// Opens the track's file (kept open while the same track is read) and seeks to the
// sector; what names the file in the failure message ("audio" or "data").
int CdSeekTrackFile(int track, int sector, const char *what);

// Data sectors: the armed sector, whole sectors in the mode's size, and parts of one.
int read_raw_sector(void);
int CdReadSectors(int count, uint8_t *buffer, int mode);
int CdGetSector(uint8_t *destination, int words);
int CdReadWait(int unused, uint8_t *result);
int CdReadSync(int unused, uint8_t *result);
int CdReadSectorsAt(int sector, int count, uint8_t *buffer);

// ISO9660 lookups of paths of up to eight levels; messages on standard output.
int CD_newmedia(void);
int CD_cachefile(int dir);
CdlFILE *CdSearchFile(CdlFILE *file, const char *path);

// Entry points without effect: the handler initialisation installs on interrupt line 2,
// eight more, and one that answers 0.
void CdLine2Idle(void);
void CdIdleA(void);
void CdIdleB(void);
void CdIdleC(void);
void CdIdleD(void);
void CdIdleE(void);
void CdIdleF(void);
void CdIdleG(void);
void CdIdleH(void);
int CdIdleZero(void);
