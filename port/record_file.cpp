#include "port/record_file.h"

#include "platform/plat_env.h"
#include "platform/plat_file_stream.h"
#include "platform/sdl3_video.h"

#include <SDL3/SDL.h>

#include <cstdio>

// How often the open of a FIFO is tried again, and a quit looked for.
constexpr uint32_t FIFO_RETRY_MS = 20;

void PortRecordFilesClaimStandardOutput(void)
{
    // A closed standard error is the null device: the claim then has it take the text.
    Quon_StreamOpenStandardDescriptors();
    const char *paths[QUON_STREAM_STDOUT_PATHS] = {Plat_EnvGet("SKV_WAV"), Plat_EnvGet("SKV_RECORD")};
    Quon_StreamClaimStandardOutput(paths);
}

// The setting of each recording's descriptor, for a later one that names its file.
constexpr int SETTING_FDS = 64;
static const char *g_setting_of[SETTING_FDS];

static int refuse_shared(const char *area, const char *setting, const char *path)
{
    int sharer = Quon_StreamSharer();
    const char *other =
        sharer >= 0 && sharer < SETTING_FDS && g_setting_of[sharer] ? g_setting_of[sharer] : "a recording";
    fprintf(stderr, "[%s] cannot write %s: %s names the file %s writes, and two recordings never share a file\n", area,
            path, setting, other);
    return -1;
}

int PortRecordFileCreate(const char *area, const char *setting, const char *path)
{
    // Asked by the stream layer while a full pipe waits for its reader.
    Quon_StreamSetQuitTest(Quon_VideoQuitPending);
    int fd = Quon_StreamCreate(path);
    if (fd == QUON_STREAM_SHARED) return refuse_shared(area, setting, path);
    if (fd == QUON_STREAM_NO_READER) {
        fprintf(stderr, "[%s] %s %s\n", area, path, Quon_StreamNoReaderText());
        while ((fd = Quon_StreamCreate(path)) == QUON_STREAM_NO_READER) {
            if (Quon_VideoQuitPending()) Quon_VideoQuit();
            SDL_Delay(FIFO_RETRY_MS);
        }
    }
    if (fd < 0) PortRecordFileFailed(area, path, "");
    if (fd >= 0 && fd < SETTING_FDS) g_setting_of[fd] = setting;
    return fd;
}

int PortRecordFileAppend(int fd, const void *data, uint64_t n)
{
    if (Quon_StreamAppend(fd, data, n)) return 1;
    // A write given up for a quit is no failure to report.
    if (Quon_VideoQuitPending()) Quon_VideoQuit();
    return 0;
}

void PortRecordFileFailed(const char *area, const char *path, const char *rest)
{
    fprintf(stderr, "[%s] cannot write %s: %s%s\n", area, path, Quon_StreamError(), rest);
}
