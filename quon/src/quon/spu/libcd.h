#pragma once
// The CD layer's state and its audio path into the sound processor's CD ring.

#include <cstdint>
#include <cstdio>

enum : uint8_t { CD_MODE_DA = 0x01, CD_MODE_XA_FILTER = 0x08, CD_MODE_XA = 0x40 };
enum : uint8_t { CD_INTR_DATA_END = 4 };
enum : int { CD_DA_BUFFER_BYTES = 18816, CD_SECTOR_BYTES = 2352, CD_XA_MAX_FRAMES = 4032, CD_MAX_TRACKS = 99 };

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
// unbound, a track end is dropped with a warning.
struct CdKernelHooks {
    void (*post)(void (*callback)());
    void (*raise)(uint32_t event_class, uint32_t spec);
};
void Quon_CdSetKernelHooks(const CdKernelHooks *hooks);
