// CUE sheets: whatever the text, the track table stays in bounds and the commands that play
// and read from it find their files or refuse. FILE names stay inside the run's folder.
#include "fuzz/fuzz_support.h"
#include "quon/spu/libcd.h"

#include <cstring>
#include <string>

static std::string g_sheet;

void FuzzSetUp(void)
{
    g_sheet = FuzzTempPath("sheet.cue");
    std::vector<uint8_t> track(3 * 2352 + 100);
    for (size_t i = 0; i < track.size(); i++) track[i] = (uint8_t)(i * 11);
    FuzzWriteFile(FuzzTempPath("a.bin"), track.data(), track.size());
    FuzzWriteFile(FuzzTempPath("b b.bin"), track.data(), 2352);
}

void FuzzSeeds(std::vector<FuzzBytes> &seeds)
{
    const char *sheets[] = {
        "FILE \"a.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n",
        ("FILE a.bin BINARY\nTRACK 01 AUDIO\nINDEX 00 00:00:00\nINDEX 01 00:00:02\n"
         "FILE \"b b.bin\" BINARY\nTRACK 02 AUDIO\nINDEX 01 00:00:00\n"),
        "REM a comment\nFILE missing.bin WAVE\nTRACK 99 MODE2/2352\nINDEX 01 99:59:74\n",
    };
    for (const char *s : sheets) seeds.emplace_back(s, s + strlen(s));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Names with a separator would reach outside the folder (a device that never ends, say).
    std::vector<uint8_t> text(data, data + size);
    for (uint8_t &c : text)
        if (c == '/' || c == '\\') c = '_';
    text.push_back('\n'); // never empty: the writer wants a buffer
    if (!FuzzWriteFile(g_sheet.c_str(), text.data(), text.size())) return 0;
    CD_command(CdlStop, nullptr, nullptr);
    if (parse_cue_file(g_sheet.c_str()) != 0) return 0;
    FUZZ_CHECK(g_cd.track_count >= 1 && g_cd.track_count <= CD_MAX_TRACKS);
    uint8_t result[8], mode = CD_MODE_DA, track = 0;
    CD_command(CdlGetTN, nullptr, result);
    CD_command(CdlGetTD, &track, result);
    static const uint8_t unity[4] = {128, 0, 128, 0};
    CdSetVolumeMatrix(unity);
    g_cd.mode = mode;
    for (int sector : {0, 2, 150}) {
        uint8_t pos[4];
        CdIntToPos(sector, pos);
        CdIssueCommand(CdlPlay, pos, result);
        int16_t frames[2 * 64];
        FUZZ_CHECK(mix_cd_audio(frames, 64) <= 64);
        uint8_t buffer[2340];
        CD_command(CdlSetloc, pos, nullptr);
        CdReadSectors(1, buffer, 0x20);
    }
    g_cd.mode = 0;
    CD_command(CdlStop, nullptr, nullptr);
    return 0;
}
