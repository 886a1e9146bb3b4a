/*
 * Checks how CD audio reaches the mixer, from raw tracks (DA) and from compressed XA sectors. Each
 * test puts a temporary file and drive state straight into g_cd, then pulls frames through
 * mix_cd_audio or through the whole mixer with Mix. Kernel calls land in hooks that only record
 * them, so a test runs the posted callback itself. g_cd is shared by all the tests, and SetUp must
 * run before each new track.
 */
#include "quon/spu/libcd.h"
#include "spu_fixture.h"

#include <cstring>

class CdAudio : public SpuTest {
  protected:
    // Some tests call this again between cases, to start each one from a cleared drive and
    // decoder.
    void SetUp() override
    {
        SpuTest::SetUp();
        // Closed before the memset, which would otherwise wipe the only pointer to the file.
        if (g_cd.track_file) std::fclose(g_cd.track_file);
        std::memset(&g_cd, 0, sizeof g_cd);
        // The memset leaves the volume matrix all zero, so the unity flag is set to let samples
        // through unchanged.
        g_cd.matrix_unity = 1;
        posts = raises = 0;
        // The post hook keeps the callback without running it, which lets a test see the state
        // between the end of a track and its notification.
        static const CdKernelHooks hooks = {[](void (*cb)()) { posted = cb, posts++; },
                                            [](uint32_t c, uint32_t s) { raised_class = c, raised_spec = s, raises++; },
                                            nullptr, nullptr};
        Quon_CdSetKernelHooks(&hooks);
    }
    void TearDown() override
    {
        Quon_CdSetKernelHooks(nullptr);
    }

    // Rewinds the file so that reading starts at its first byte. Once stored in g_cd.track_file it
    // is closed by the next SetUp.
    static FILE *File(const std::vector<uint8_t> &bytes)
    {
        FILE *f = std::tmpfile();
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::rewind(f);
        return f;
    }

    static inline int posts, raises;
    static inline void (*posted)();
    static inline uint32_t raised_class, raised_spec;
};

TEST_F(CdAudio, ModeOffWritesNothing)
{
    int16_t buf[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(mix_cd_audio(buf, 4), 0);
    EXPECT_EQ(buf[0], 1);
    EXPECT_EQ(buf[7], 8);
    // With CD input switched on and the volumes up, silence can only come from the drive having
    // nothing to play.
    Quon_SpuWrite(REG_CONTROL, CONTROL_CD_AUDIO);
    Quon_SpuWrite(REG_CD_VOL_L, 0x4000);
    Quon_SpuWrite(REG_MAIN_VOL_L, 0x3FFF);
    EXPECT_EQ(Mix(5), std::vector<int16_t>(10, 0));
}

// Frame i holds i * 100 on the left and -i * 50 on the right, low byte first, so a sample tells
// which frame it came from: frame 99 is 9900 and -4950.
static std::vector<uint8_t> Pcm(int frames)
{
    std::vector<uint8_t> b;
    for (int i = 0; i < frames; i++) {
        int16_t l = (int16_t)(i * 100), r = (int16_t)(-i * 50);
        b.insert(b.end(), {(uint8_t)l, (uint8_t)(l >> 8), (uint8_t)r, (uint8_t)(r >> 8)});
    }
    return b;
}

TEST_F(CdAudio, DaTrackPlaysToItsEndAndPostsOnce)
{
    g_cd.mode = CD_MODE_DA;
    g_cd.playing = 1;
    g_cd.track_file = File(Pcm(100));
    // The fill value shows where writing stopped: the track has 100 frames, so frame 100 must
    // still hold 0x7777.
    std::vector<int16_t> buf(2 * 1023, 0x7777);
    EXPECT_EQ(mix_cd_audio(buf.data(), 1023), 100);
    EXPECT_EQ(buf[2 * 99], 9900);
    EXPECT_EQ(buf[2 * 99 + 1], -4950);
    EXPECT_EQ(buf[2 * 100], 0x7777);
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(g_cd.playing, 0);
    EXPECT_EQ(mix_cd_audio(buf.data(), 1023), 0);
    EXPECT_EQ(posts, 1);

    static int ready_calls, ready_kind;
    g_cd.ready_callback = [](uint8_t kind, uint8_t *) { ready_calls++, ready_kind = kind; };
    // Runs the posted callback by hand, as the kernel would; only now may the ready callback and
    // the event be seen.
    posted();
    EXPECT_EQ(ready_calls, 1);
    EXPECT_EQ(ready_kind, 4);
    EXPECT_EQ(raises, 1);
    EXPECT_EQ(raised_class, 0xF0000003u);
    EXPECT_EQ(raised_spec, 0x1000u);
}

TEST_F(CdAudio, DaFeedsTheMixerAndMuteGivesZeros)
{
    g_cd.mode = CD_MODE_DA;
    g_cd.playing = 1;
    g_cd.track_file = File(Pcm(10000));
    Quon_SpuWrite(REG_CONTROL, CONTROL_CD_AUDIO);
    Quon_SpuWrite(REG_CD_VOL_L, 0x4000);
    Quon_SpuWrite(REG_MAIN_VOL_L, 0x4000); // factor -32768: the half mix comes out negated
    std::vector<int16_t> out = Mix(3);
    EXPECT_EQ(out[4], -100);              // frame 2 holds 200
    EXPECT_EQ(g_spu.cd_count, 4096u - 3); // one refill of the whole ring, three frames used
    g_cd.muted = 1;
    // Drops the frames buffered before the mute, which would otherwise still be heard; the next
    // Mix has to refill from the muted drive.
    g_spu.cd_count = 0;
    EXPECT_EQ(Mix(1)[0], 0);
}

TEST_F(CdAudio, MatrixSendsLeftToBothSides)
{
    g_cd.mode = CD_MODE_DA;
    g_cd.playing = 1;
    g_cd.track_file = File(Pcm(10));
    g_cd.matrix_unity = 0;
    // 128 is full volume, so the left sample i * 100 reaches both sides unchanged and the right
    // one is dropped.
    const uint8_t m[4] = {128, 128, 0, 0}; // LL, LR, RL, RR
    std::memcpy(g_cd.matrix, m, 4);
    int16_t buf[2 * 10];
    ASSERT_EQ(mix_cd_audio(buf, 10), 10);
    for (int i = 0; i < 10; i++) {
        EXPECT_EQ(buf[2 * i], i * 100);
        EXPECT_EQ(buf[2 * i + 1], i * 100);
    }
}

// One raw XA sector: every parameter byte and every data byte set alike.
static std::vector<uint8_t> XaSector(uint8_t submode, uint8_t coding, uint8_t parameter, uint8_t data)
{
    std::vector<uint8_t> s(CD_SECTOR_BYTES, 0);
    s[18] = submode;
    s[19] = coding;
    // After 24 bytes of headers come 18 groups of 128 bytes, each with 16 parameter bytes and 112
    // data bytes.
    for (int g = 0; g < 18; g++) {
        uint8_t *group = s.data() + 24 + 128 * g;
        std::memset(group, parameter, 16);
        std::memset(group + 16, data, 112);
    }
    return s;
}

// Expects g_cd fresh from SetUp, since it sets only these fields and overwrites track_file without
// closing it.
static void StartXa(FILE *f)
{
    g_cd.mode = CD_MODE_XA;
    g_cd.playing = 1;
    g_cd.xa.active = 1;
    g_cd.track_file = f;
}

TEST_F(CdAudio, XaStereoAndMonoDecode)
{
    struct Case {
        uint8_t coding, parameter;
        int16_t left, right;
    };
    // Each data byte is 0x21. In stereo the low nibble 1 goes left and the high nibble 2 right; in
    // mono the first samples all come from low nibbles, so both sides get 1. Parameter 0x00 puts
    // the nibble in the top four bits, 1 << 12, and 0x0C shifts it back down to 1.
    const Case cases[] = {{1, 0x00, 1 << 12, 2 << 12},
                          {0, 0x00, 1 << 12, 1 << 12},
                          {1, 0x0C, 1, 2},
                          {1, 0x0D, 1 << 9, 2 << 9},
                          {1, 0x0F, 1 << 9, 2 << 9}};
    for (Case c : cases) {
        SetUp();
        std::vector<uint8_t> sector = XaSector(0x44, c.coding, c.parameter, 0x21);
        StartXa(File(sector));
        int16_t buf[2 * 12];
        ASSERT_EQ(mix_cd_audio(buf, 12), 12);
        EXPECT_EQ(buf[2 * 11], c.left) << int(c.coding) << " " << int(c.parameter);
        EXPECT_EQ(buf[2 * 11 + 1], c.right) << int(c.coding) << " " << int(c.parameter);
        // 18 groups * 112 bytes * 2 nibbles make 4032 samples, which is 2016 left and right pairs
        // in stereo.
        EXPECT_EQ(g_cd.xa.decoded_count, c.coding == 1 ? 2016 : 4032);
    }
}

TEST_F(CdAudio, XaResamplerTakesSlightlyFewerThanSixSourceFramesPerSeven)
{
    std::vector<uint8_t> sector = XaSector(0x44, 1, 0, 0x11);
    StartXa(File(sector));
    std::vector<int16_t> buf(2 * 700);
    ASSERT_EQ(mix_cd_audio(buf.data(), 7), 7);
    // The step is 56173 / 65536, just under 6/7. The first frame sits at position 0, so 7 frames
    // make 6 steps: 337038 / 65536 gives 5.
    EXPECT_EQ(g_cd.xa.consumed_count, (6 * 56173) / 65536);
    ASSERT_EQ(mix_cd_audio(buf.data(), 693), 693);
    // The position carries over between calls: 7 + 693 frames make 699 steps, which gives 599.
    EXPECT_EQ(g_cd.xa.consumed_count, (699 * 56173) / 65536);
}

TEST_F(CdAudio, XaGivesUpAfter64SectorsWithoutAudio)
{
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 64; i++) {
        // The submode is 0x08 instead of the 0x44 of the audio sectors. Data of 0x77 would give
        // loud samples if it were decoded, so zeros in the output show that the sectors were
        // skipped.
        std::vector<uint8_t> s = XaSector(0x08, 1, 0, 0x77);
        bytes.insert(bytes.end(), s.begin(), s.end());
    }
    StartXa(File(bytes));
    int16_t buf[2 * 20];
    // Giving up still fills the whole request, with silence, unlike the short file in the next
    // test, which returns 0.
    ASSERT_EQ(mix_cd_audio(buf, 20), 20);
    EXPECT_EQ(g_cd.xa.end, 1);
    EXPECT_EQ(g_cd.xa.sector_counter, 64);
    for (int16_t x : buf) EXPECT_EQ(x, 0);
}

TEST_F(CdAudio, XaFilterSkipsOtherChannelsAndAShortFileEndsTheCall)
{
    std::vector<uint8_t> other = XaSector(0x44, 1, 0, 0x77), wanted = XaSector(0x44, 1, 0, 0x11);
    // Bytes 16 and 17 hold the file and channel numbers. Only the channel differs, and the
    // unwanted sector's louder data would show in the output.
    other[16] = 1, other[17] = 2;
    wanted[16] = 1, wanted[17] = 3;
    std::vector<uint8_t> bytes = other;
    bytes.insert(bytes.end(), wanted.begin(), wanted.end());
    StartXa(File(bytes));
    g_cd.mode |= CD_MODE_XA_FILTER;
    g_cd.xa.filter_file = 1, g_cd.xa.filter_channel = 3;
    int16_t buf[2 * 10];
    ASSERT_EQ(mix_cd_audio(buf, 10), 10);
    EXPECT_EQ(buf[2 * 9], 1 << 12);
    // The skipped sector counts as well as the one played.
    EXPECT_EQ(g_cd.xa.sector_counter, 2);

    SetUp();
    std::vector<uint8_t> shortfile(100, 0);
    StartXa(File(shortfile));
    // 100 bytes are less than one sector, so the read fails before there is a frame to give.
    EXPECT_EQ(mix_cd_audio(buf, 10), 0);
}

// The mixer skips its pull while idle: the pull must then have written and
// changed nothing, and a track that would play must never count as idle.
TEST_F(CdAudio, IdleExactlyWhenThePullDoesNothing)
{
    const uint8_t modes[] = {0, CD_MODE_DA, CD_MODE_XA, CD_MODE_DA | CD_MODE_XA};
    for (uint8_t mode : modes)
        for (int playing = 0; playing < 2; playing++)
            for (int file = 0; file < 2; file++)
                for (int active = 0; active < 2; active++) {
                    SCOPED_TRACE(testing::Message() << "mode " << (int)mode << " playing " << playing << " file "
                                                    << file << " xa " << active);
                    SetUp();
                    g_cd.mode = mode;
                    g_cd.playing = (uint8_t)playing;
                    g_cd.xa.active = (uint8_t)active;
                    if (file) g_cd.track_file = File(mode & CD_MODE_DA ? Pcm(10) : XaSector(0x44, 1, 0, 0x21));
                    // Asked before the pull, which can itself end the track and change the answer.
                    bool idle = cd_audio_idle();
                    static CdState before;
                    // Copied with memcpy so that padding bytes match too; the memcmp below
                    // compares the whole struct.
                    std::memcpy(&before, &g_cd, sizeof g_cd);
                    long position = file ? std::ftell(g_cd.track_file) : 0;
                    int16_t buf[2 * 4] = {};
                    int written = mix_cd_audio(buf, 4);
                    EXPECT_EQ(idle, written == 0);
                    // A pull that plays is meant to change the drive and move the file, so only
                    // idle cases are compared.
                    if (!idle) continue;
                    EXPECT_EQ(std::memcmp(&before, &g_cd, sizeof g_cd), 0);
                    if (file) {
                        EXPECT_EQ(std::ftell(g_cd.track_file), position);
                    }
                }
}
