// CUE sheets: the track table with absolute sectors across the sheet's files,
// and opening the file of the track that holds a position.
#include "quon/spu/libcd.h"

#include "platform/plat_seek.h"
#include "platform/sdl3_audio.h"
#include "quon/log/log.h"

#include <cstdlib>
#include <cstring>

enum : int { CUE_LINE = 1024 };

// A file that cannot be opened or measured counts as 0 sectors with a warning, so the sheet's next
// file starts at the same sector.
int get_file_size_in_sectors(const char *path)
{
    FILE *f = Plat_FileOpen(path, "rb");
    if (!f) {
        QUON_LOGW("Failed to open file for size calculation: %s", path);
        return 0;
    }
    // The size is kept in 64 bits until it has been divided into sectors and limited, as it may
    // not fit an int.
    int64_t size = Plat_FileSeek(f, 0, SEEK_END) == 0 ? Plat_FileTell(f) : -1;
    std::fclose(f);
    if (size < 0) {
        QUON_LOGW("Failed to get file size: %s", path);
        return 0;
    }
    // Rounded up without overflow; a size past every sector number a disc has (a folder
    // reads as one) is held at the largest.
    int64_t sectors = size / CD_SECTOR_BYTES + (size % CD_SECTOR_BYTES != 0);
    return sectors > CD_MAX_SECTORS ? CD_MAX_SECTORS : (int)sectors;
}

// Copies at most size - 1 bytes and says whether everything fitted.
static bool CopyBounded(char *out, size_t size, const char *a, const char *b = "")
{
    // snprintf returns the length the whole text would need, so a value of size or more means it
    // was cut.
    int n = std::snprintf(out, size, "%s%s", a, b);
    return n >= 0 && (size_t)n < size;
}

static const char *SkipSpace(const char *p)
{
    while (*p == ' ' || *p == '\t') p++;
    return p;
}

// The word at p (quoted or bare) into out; false when it does not fit.
static bool ReadName(const char *p, char *out, size_t size)
{
    p = SkipSpace(p);
    const char *end;
    if (*p == '"') {
        // A quoted name may contain spaces; without its closing quote it is refused.
        end = std::strchr(++p, '"');
        if (!end) return false;
    } else {
        end = p;
        while (*end && *end != ' ' && *end != '\t') end++;
    }
    size_t n = (size_t)(end - p);
    // Equality is refused too, since the terminating zero needs a byte. On failure out is left
    // untouched.
    if (n == 0 || n >= size) return false;
    std::memcpy(out, p, n);
    out[n] = 0;
    return true;
}

// The blank after the word is required, so "FILES" does not pass for "FILE".
static bool StartsWith(const char *line, const char *word)
{
    size_t n = std::strlen(word);
    return std::strncmp(line, word, n) == 0 && (line[n] == ' ' || line[n] == '\t');
}

static int TrackType(const char *p)
{
    p = SkipSpace(p);
    if (std::strncmp(p, "AUDIO", 5) == 0) return 0;
    if (std::strncmp(p, "MODE1/2352", 10) == 0) return 1;
    if (std::strncmp(p, "MODE2/2352", 10) == 0) return 2;
    // Any other type, such as MODE1/2048, lands here and does not stop the parse.
    return 3;
}

// The sheet is collected here, apart from g_cd, so that a sheet that fails halfway leaves the
// loaded disc alone.
struct CueReader {
    char file[512];
    int file_base; // absolute sector of the current file's start
    // Where the next FILE line will start: the sectors of all files so far, held at
    // CD_MAX_SECTORS.
    int next_base;
    int tracks;
    CueTrack table[CD_MAX_TRACKS];
};

static int FileLine(CueReader &r, const char *rest, const char *folder)
{
    char name[512];
    if (!ReadName(rest, name, sizeof name) || !(name[0] == '/' ? CopyBounded(r.file, sizeof r.file, name)
                                                               : CopyBounded(r.file, sizeof r.file, folder, name))) {
        QUON_LOGE("CUE FILE name too long or empty: %s", rest);
        return -1;
    }
    // Files lie end to end. With files of 1000 and 2000 sectors, the first starts at 0 and the
    // second at 1000, and next_base ends at 3000.
    r.file_base = r.next_base;
    int sectors = get_file_size_in_sectors(r.file);
    // Compared by subtraction so that the sum cannot overflow before it is limited.
    r.next_base = sectors > CD_MAX_SECTORS - r.next_base ? CD_MAX_SECTORS : r.next_base + sectors;
    return 0;
}

static int TrackLine(CueReader &r, const char *rest)
{
    char *end;
    long number = std::strtol(rest, &end, 10);
    // strtol leaves end at rest when there are no digits, which tells a missing number from a real
    // one.
    if (end == rest || number < 1 || number > CD_MAX_TRACKS) {
        QUON_LOGE("Invalid track number: %d", (int)number);
        return -1;
    }
    // The range check does not cover this case: repeated track numbers could fill the table while
    // each number is valid.
    if (r.tracks == CD_MAX_TRACKS) {
        QUON_LOGE("Invalid track number: %d", (int)number);
        return -1;
    }
    CueTrack &t = r.table[r.tracks++];
    std::memset(&t, 0, sizeof t);
    // Copies the full size of t.path, so r.file must be at least that large. Each track keeps its
    // own path because a later FILE line overwrites r.file.
    std::memcpy(t.path, r.file, sizeof t.path);
    t.number = (int32_t)number;
    // Parsing goes on where strtol stopped, just after the number.
    t.type = TrackType(end);
    return 0;
}

static int IndexLine(CueReader &r, const char *rest, const char *line)
{
    if (r.tracks == 0) {
        QUON_LOGE("INDEX found before TRACK");
        return -1;
    }
    int index, mm, ss, ff;
    // A malformed time is only a warning. The track then stays invalid unless another INDEX line
    // sets it.
    if (std::sscanf(rest, "%d %d:%d:%d", &index, &mm, &ss, &ff) != 4 || mm < 0 || ss < 0 || ss > 59 || ff < 0 ||
        ff > 74 || mm > 99) {
        QUON_LOGW("CUE line not recognized: %s", line);
        return 0;
    }
    // Only index 01 marks where a track starts; a pregap's INDEX 00 is read and dropped.
    if (index != 1) return 0;
    CueTrack &t = r.table[r.tracks - 1];
    // 02:30:10 gives 2 * 4500 + 30 * 75 + 10 = 11260 frames; in a file that starts at sector 1000
    // the track starts at 12260.
    t.index01_frames = mm * 4500 + ss * 75 + ff;
    t.start_sector = r.file_base + t.index01_frames;
    t.valid = 1;
    return 0;
}

// Trims the line in place, then passes on what follows the keyword. Unknown lines such as REM give
// a warning and 0; only a negative result ends the parse.
static int CueLine(CueReader &r, char *line, const char *folder)
{
    size_t n = std::strlen(line);
    while (n && (line[n - 1] == '\n' || line[n - 1] == '\r' || line[n - 1] == ' ' || line[n - 1] == '\t'))
        line[--n] = 0;
    const char *p = SkipSpace(line);
    if (!*p) return 0;
    if (StartsWith(p, "FILE")) return FileLine(r, p + 4, folder);
    if (StartsWith(p, "TRACK")) return TrackLine(r, p + 5);
    if (StartsWith(p, "INDEX")) return IndexLine(r, p + 5, p);
    QUON_LOGW("CUE line not recognized: %s", p);
    return 0;
}

static void FolderOf(const char *path, char *folder, size_t size)
{
    const char *slash = std::strrchr(path, '/');
    // The slash is kept so that a name can be appended directly: "/a/b.cue" gives "/a/". A path
    // without a slash, or a folder too long for the buffer, gives an empty folder.
    size_t n = slash ? (size_t)(slash - path) + 1 : 0;
    if (n >= size) n = 0;
    std::memcpy(folder, path, n);
    folder[n] = 0;
}

// A line too long for the buffer is read to its end and counted as unrecognised.
static bool ReadLine(FILE *f, char *line, size_t size, bool *too_long)
{
    if (!std::fgets(line, (int)size, f)) return false;
    *too_long = !std::strchr(line, '\n') && !std::feof(f);
    if (*too_long) {
        // Reads away the rest so that the tail of a long line is not taken for a line of its own.
        // An int is needed to tell EOF from a byte value.
        int c;
        while ((c = std::fgetc(f)) != EOF && c != '\n') {}
    }
    return true;
}

int parse_cue_file(const char *path)
{
    FILE *f = path ? Plat_FileOpen(path, "r") : nullptr;
    if (!f) {
        QUON_LOGE("error opening CUE file %s", path ? path : "(null)");
        return -1;
    }
    // Static storage is shared by all calls, so two parses must not run at once, and the memset
    // has to remove the previous sheet.
    static CueReader r;
    std::memset(&r, 0, sizeof r);
    char folder[512];
    FolderOf(path, folder, sizeof folder);
    char line[CUE_LINE];
    bool too_long = false;
    int status = 0;
    while (status == 0 && ReadLine(f, line, sizeof line, &too_long)) {
        if (too_long)
            QUON_LOGW("CUE line not recognized: %.64s...", line);
        else
            status = CueLine(r, line, folder);
    }
    std::fclose(f);
    int valid = 0;
    // valid is 0 or 1, so the sum is the number of tracks with an INDEX 01. One is enough to
    // accept the sheet.
    for (int i = 0; i < r.tracks; i++) valid += r.table[i].valid;
    if (status == 0 && valid == 0) {
        QUON_LOGE("No valid tracks found in CUE file");
        status = -1;
    }
    if (status != 0) return -1;
    // The table and its count change together under the lock, so code that holds it does not see
    // half of each sheet.
    Quon_AudioLock();
    std::memcpy(g_cd.tracks, r.table, sizeof r.table);
    std::memcpy(g_cd.cue_folder, folder, sizeof folder);
    g_cd.track_count = r.tracks;
    g_cd.tracks_valid = 1;
    // Makes the next CdSearchFile read the directories again.
    g_cd.media_changes++;
    Quon_AudioUnlock();
    return 0;
}

// The valid track whose span holds the sector: from its start to the next track's.
int CdTrackOfSector(int sector)
{
    // The last match wins, which relies on start sectors that rise through the table. With starts
    // 0, 1000 and 2000, sector 1500 gives index 1. A sector past the end still gives the last
    // track, and one before the first gives -1.
    int found = -1;
    for (int i = 0; i < g_cd.track_count; i++)
        if (g_cd.tracks[i].valid && g_cd.tracks[i].start_sector <= sector) found = i;
    return found;
}

// The track index is used unchecked, so callers must pass one that CdTrackOfSector found.
int CdSeekTrackFile(int track, int sector, const char *what)
{
    const CueTrack &t = g_cd.tracks[track];
    // An open file is reused while the track stays the same, which leaves only the seek to do.
    if (g_cd.track_of_file != track || !g_cd.track_file) {
        if (g_cd.track_file) std::fclose(g_cd.track_file);
        g_cd.track_file = Plat_FileOpen(t.path, "rb");
        g_cd.track_of_file = g_cd.track_file ? track : -1;
        if (!g_cd.track_file) {
            QUON_LOGE("failed to open %s file: %s", what, t.path);
            return -1;
        }
    }
    // For a track that starts at 1150 with an index-01 offset of 150, sector 1200 lies 200 sectors
    // into the file. The cast comes before the multiplication so that the byte offset is 64-bit.
    int64_t offset = (int64_t)(sector - (t.start_sector - t.index01_frames)) * CD_SECTOR_BYTES;
    if (offset < 0 || Plat_FileSeek(g_cd.track_file, offset, SEEK_SET) != 0) {
        QUON_LOGE("failed to seek to sector %d in %s", sector, t.path);
        return -1;
    }
    return 0;
}

int open_track_at_cd_pos(void)
{
    int sector = CdPosToInt(g_cd.position);
    int track = g_cd.tracks_valid ? CdTrackOfSector(sector) : -1;
    if (track < 0) {
        QUON_LOGW("no track found for sector %d", sector);
        return -1;
    }
    if (CdSeekTrackFile(track, sector, "audio") != 0) return -1;
    // Set only after the seek worked, since Play takes it to mean that the file stands at the
    // position.
    g_cd.positioned = 1;
    return 0;
}
