// Host ports, register map, start-up and the record as a save-state block.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <set>
#include <string>

#include "tests/dsp/dsp_rig.h"

namespace {

// No field can start at this offset, so it marks a register that stores nothing.
constexpr size_t kNoField = SIZE_MAX;
constexpr size_t kLatch = offsetof(DspState, data_latch);
constexpr size_t kReady = offsetof(DspState, ready);

// Byte offsets that differ between two records, the latch and ready aside.
std::set<size_t> ChangedBytes(const DspState &before, const DspState &after)
{
    const auto *a = reinterpret_cast<const uint8_t *>(&before);
    const auto *b = reinterpret_cast<const uint8_t *>(&after);
    std::set<size_t> changed;
    for (size_t i = 0; i < sizeof(DspState); ++i) {
        // Two latch bytes and four ready bytes are ignored, since any register write may change
        // them whichever field it sets.
        bool bookkeeping = (i >= kLatch && i < kLatch + 2) || (i >= kReady && i < kReady + 4);
        if (a[i] != b[i] && !bookkeeping) changed.insert(i);
    }
    return changed;
}

// The offset is that of the field's low byte; the high byte follows it.
struct MapCase {
    int reg;
    size_t offset;
};

#define AT(field) offsetof(DspState, field)
// Bank registers are shifted by one voice against the others: 0x00 sets voice 1, 0x70 voice 15 and
// 0x78 voice 0, whereas 0x01 to 0x06 all belong to voice 0. ADPCM voices take four registers each
// from 0xCA, so the volume of voice 2 is 0xCA + 4 x 2 + 3 = 0xD5. Filter and delay registers go
// left wet, left dry, right wet, right dry.
const MapCase kMapCases[] = {
    {0x00, AT(pcm[1].bank)},
    {0x78, AT(pcm[0].bank)},
    {0x70, AT(pcm[15].bank)},
    {0x01, AT(pcm[0].address)},
    {0x02, AT(pcm[0].rate)},
    {0x03, AT(pcm[0].phase)},
    {0x04, AT(pcm[0].loop_length)},
    {0x05, AT(pcm[0].end_address)},
    {0x06, AT(pcm[0].volume)},
    {0x07, kNoField},
    {0x7E, AT(pcm[15].volume)},
    {0x7F, kNoField},
    {0x80, AT(pan[0])},
    {0x8F, AT(pan[15])},
    {0x90, AT(pan[16])},
    {0x92, AT(pan[18])},
    {0x93, AT(echo_feedback)},
    {0x94, kNoField},
    {0xA0, kNoField},
    {0xB9, kNoField},
    {0xBA, AT(pcm[0].echo_send)},
    {0xC9, AT(pcm[15].echo_send)},
    {0xCA, AT(adpcm[0].start_address)},
    {0xCB, AT(adpcm[0].end_address)},
    {0xCC, AT(adpcm[0].bank)},
    {0xCD, AT(adpcm[0].volume)},
    {0xD5, AT(adpcm[2].volume)},
    {0xD6, AT(adpcm[0].start_flag)},
    {0xD8, AT(adpcm[2].start_flag)},
    {0xD9, AT(echo_end)},
    {0xDA, AT(wet_fir[0].table_position)},
    {0xDB, AT(dry_fir[0].table_position)},
    {0xDC, AT(wet_fir[1].table_position)},
    {0xDD, AT(dry_fir[1].table_position)},
    {0xDE, AT(wet_delay[0].delay)},
    {0xDF, AT(dry_delay[0].delay)},
    {0xE0, AT(wet_delay[1].delay)},
    {0xE1, AT(dry_delay[1].delay)},
    {0xE2, AT(delay_update)},
    {0xE3, AT(next_state)},
    {0xE4, AT(wet_delay[0].volume)},
    {0xE5, AT(dry_delay[0].volume)},
    {0xE6, AT(wet_delay[1].volume)},
    {0xE7, AT(dry_delay[1].volume)},
    {0xE8, kNoField},
    {0xFF, kNoField},
};
#undef AT

} // namespace

TEST_F(DspRig, RegisterSetsItsFieldAndClearsReady)
{
    for (const MapCase &c : kMapCases) {
        SCOPED_TRACE(testing::Message() << "register 0x" << std::hex << c.reg);
        Boot();
        // A normal sample sets the ready status, so that its clearing by the write can be seen.
        Sample();
        ASSERT_EQ(PortDspStatus(&dsp), 0x80);
        DspState before = dsp;
        // The two bytes differ from each other and from what the field holds, so both offsets show
        // up as changed and a swapped order would be noticed.
        Write(c.reg, 0xA5C3);
        std::set<size_t> expected;
        if (c.offset != kNoField) expected = {c.offset, c.offset + 1};
        EXPECT_EQ(ChangedBytes(before, dsp), expected);
        if (c.offset != kNoField) {
            EXPECT_EQ(reinterpret_cast<const uint8_t *>(&dsp)[c.offset], 0xC3);
        }
        // This holds for unmapped registers too: they change no field but still clear ready.
        EXPECT_EQ(PortDspStatus(&dsp), 0);
    }
}

TEST_F(DspRig, EveryRegisterSetsAtMostOneFieldOfItsOwn)
{
    Boot();
    std::set<size_t> taken;
    for (int reg = 0; reg < DSP_REGISTERS; ++reg) {
        SCOPED_TRACE(testing::Message() << "register 0x" << std::hex << reg);
        DspState before = dsp;
        Write(reg, 0xA5C3);
        std::set<size_t> changed = ChangedBytes(before, dsp);
        // Puts the record back so that each register is tried from the same state. The map's
        // pointers stay right because the copy returns to the same object.
        dsp = before;
        if (changed.empty()) continue;
        ASSERT_EQ(changed.size(), 2u);
        size_t offset = *changed.begin();
        EXPECT_EQ(offset % 2, 0u);
        // The insertion fails if an earlier register already claimed this offset. As fields are
        // two bytes long and start on even offsets, different offsets cannot overlap.
        EXPECT_TRUE(taken.insert(offset).second) << "field at " << offset << " has two registers";
    }
}

TEST_F(DspRig, DataWritesFillTheLatchOnly)
{
    Boot();
    Sample();
    DspState before = dsp;
    PortDspWrite(&dsp, DSP_WRITE_DATA_HIGH, 0x12);
    PortDspWrite(&dsp, DSP_WRITE_DATA_LOW, 0x34);
    // The low byte lies first in the latch, whichever of the two is written first.
    EXPECT_EQ(reinterpret_cast<const uint8_t *>(&dsp)[kLatch], 0x34);
    EXPECT_EQ(reinterpret_cast<const uint8_t *>(&dsp)[kLatch + 1], 0x12);
    EXPECT_EQ(PortDspStatus(&dsp), 0x80);
    EXPECT_TRUE(ChangedBytes(before, dsp).empty());

    // Only this write moves the latched word into a field and clears ready; the next sample sets
    // ready again.
    PortDspWrite(&dsp, DSP_WRITE_REGISTER, 0x01);
    EXPECT_EQ(dsp.pcm[0].address, 0x1234);
    EXPECT_EQ(PortDspStatus(&dsp), 0);
    Sample();
    EXPECT_EQ(PortDspStatus(&dsp), 0x80);

    before = dsp;
    // None of these kinds is a port, so the whole record must stay as it was, latch and ready
    // included.
    for (int kind : {3, -1, 255}) PortDspWrite(&dsp, kind, 0x01);
    EXPECT_EQ(std::memcmp(&before, &dsp, sizeof dsp), 0);
}

TEST_F(DspRig, FirstNormalSampleIsTheFifthCall)
{
    struct Case {
        const char *name;
        int prepare; // 0 power-on, 1 reset after playing, 2/3 next state written while playing
        uint16_t next_state;
        bool repeats_last;
        uint16_t normal;
    };
    // States 0 and 0x1234 both lead to a mode 1 start, while 0x61A starts mode 2.
    const Case cases[] = {
        {"power-on", 0, 0, false, DSP_STATE_NORMAL_1},
        {"reset after playing", 1, 0, false, DSP_STATE_NORMAL_1},
        {"next state 0", 2, 0, true, DSP_STATE_NORMAL_1},
        {"next state 0x1234", 2, 0x1234, true, DSP_STATE_NORMAL_1},
        {"next state 0x61A", 2, DSP_STATE_INIT_2, true, DSP_STATE_NORMAL_2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetRom(0x120, -0x4000);
        // What the four calls before the first normal sample must output: silence after power-on
        // or reset, but the last pair played when the restart came from a written state.
        int16_t expect[2] = {0, 0};
        if (c.prepare == 0) {
            PowerOn();
        } else {
            Boot();
            Write(0xDF, 0);
            Play(0, 0x10, 0);
            if (c.prepare == 2) Write(0xE3, c.next_state);
            // A state written while playing is not taken up at once: the voice sounds on for six
            // samples, and the count of calls below begins after them.
            for (int i = 0; i < 6; ++i) Sample();
            ASSERT_EQ(out[0], 4096);
            if (c.prepare == 1) PortDspReset(&dsp);
            // Taken after the six samples, so that it holds the last pair heard before the
            // restart.
            if (c.repeats_last) std::memcpy(expect, out, sizeof expect);
        }
        for (int call = 1; call <= 4; ++call) {
            Sample();
            EXPECT_EQ(PortDspStatus(&dsp), 0) << "call " << call;
            EXPECT_EQ(out[0], expect[0]) << "call " << call;
            EXPECT_EQ(out[1], expect[1]) << "call " << call;
        }
        Sample();
        EXPECT_EQ(PortDspStatus(&dsp), 0x80);
        EXPECT_EQ(dsp.state, c.normal);
    }
}

TEST_F(DspRig, InitialisationSetsEachModesDefaults)
{
    // Each word holds its own index, so a loaded tap tells which word it came from: tap 94 of the
    // left wet filter must be 0xDB2 + 94 = 0xE10.
    for (int i = 0; i < DSP_ROM_WORDS; ++i) SetRom(i, i);
    Boot();
    EXPECT_EQ(dsp.echo_end, 0x55A);
    for (int ch = 0; ch < 2; ++ch) {
        EXPECT_EQ(dsp.wet_fir[ch].tap_count, 95);
        EXPECT_EQ(dsp.dry_fir[ch].tap_count, 0);
        EXPECT_EQ(dsp.wet_fir[ch].taps[94], (ch ? 0xE11 : 0xDB2) + 94);
        EXPECT_EQ(dsp.wet_delay[ch].volume, 0x3FFF);
        EXPECT_EQ(dsp.dry_delay[ch].volume, 0x3FFF);
    }
    EXPECT_EQ(dsp.wet_delay[0].delay, 0);
    EXPECT_EQ(dsp.dry_delay[0].delay, 46);
    EXPECT_EQ(dsp.dry_delay[1].delay, 48);
    EXPECT_EQ(dsp.pan[18], 0x120);
    EXPECT_EQ(dsp.pcm[0].bank, 0x8000);
    EXPECT_EQ(dsp.adpcm[2].bank, 0x8000);

    // The same ROM now feeds mode 2, where the dry filters have taps as well, one fewer than the
    // wet ones. Their tap 44 must stay 0 even though the table has a word for it.
    BootMode2();
    EXPECT_EQ(dsp.echo_end, 0x542);
    for (int ch = 0; ch < 2; ++ch) {
        int table = ch ? 0xFA4 : 0xF73;
        EXPECT_EQ(dsp.wet_fir[ch].tap_count, 45);
        EXPECT_EQ(dsp.dry_fir[ch].tap_count, 44);
        EXPECT_EQ(dsp.wet_fir[ch].taps[44], table + 44);
        EXPECT_EQ(dsp.dry_fir[ch].taps[43], table + 43);
        EXPECT_EQ(dsp.dry_fir[ch].taps[44], 0);
    }
    EXPECT_EQ(dsp.wet_delay[0].delay, 1);
    EXPECT_EQ(dsp.dry_delay[0].delay, 0);
    EXPECT_EQ(dsp.dry_delay[1].delay, 0);
}

TEST_F(DspRig, RefreshLoadsTapsFromTheWrittenTablePosition)
{
    struct Case {
        int table;
        int rom_of_tap_20;
    };
    // Tap 20 comes from word 0x100 + 0x14 = 0x114. In the second case 0xFF0 + 0x14 = 0x1004 runs
    // past the 4096 words and wraps to 0x004.
    for (const Case c : {Case{0x100, 0x114}, Case{0xFF0, 0x004}}) {
        SCOPED_TRACE(c.table);
        // Multiples of 7 keep the words distinct and still fit 16 signed bits: 7 x 4095 = 28665.
        for (int i = 0; i < DSP_ROM_WORDS; ++i) SetRom(i, 7 * i);
        Boot();
        // Written after booting, because initialisation sets the table positions itself.
        Write(0xDA, c.table);
        Write(0xE3, DSP_STATE_REFRESH_1);
        // After six samples the refresh state has been entered but its work is still to come; the
        // seventh sample loads the taps and returns to normal.
        for (int i = 0; i < 6; ++i) Sample();
        EXPECT_EQ(dsp.state, DSP_STATE_REFRESH_1);
        Sample();
        EXPECT_EQ(dsp.wet_fir[0].taps[20], static_cast<int16_t>(7 * c.rom_of_tap_20));
        EXPECT_EQ(dsp.state, DSP_STATE_NORMAL_1);
        // The next state goes back to normal as well, so one request gives one refresh.
        EXPECT_EQ(dsp.next_state, DSP_STATE_NORMAL_1);
    }
}

TEST_F(DspRig, MissingOrOddSizedSampleRomStaysInBounds)
{
    SetRom(0x120, -0x4000);
    // Capturing starts before the call because the messages are printed during initialisation.
    testing::internal::CaptureStderr();
    PortDspInit(&dsp, nullptr, 0, nullptr);
    // These calls get start-up out of the way, so that the silence checked below is that of a
    // playing voice.
    for (int i = 0; i < 4; ++i) Sample();
    Play(0, 0x10, 0x1000);
    for (int i = 0; i < 20; ++i) {
        Sample();
        EXPECT_EQ(dsp.voice_out[0], 0);
    }
    std::string missing = testing::internal::GetCapturedStderr();
    EXPECT_NE(missing.find("no sample ROM; the voices play silence"), std::string::npos);
    EXPECT_NE(missing.find("no DSP ROM"), std::string::npos);

    // 0x30000 bytes: only the first 0x20000 are used, so bank 2 reads bank 0.
    testing::internal::CaptureStderr();
    PortDspInit(&dsp, samples.data(), 0x30000, rom.data());
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("sample ROM size 0x30000 is not a power of two; using its first 0x20000 bytes"),
              std::string::npos);
    for (int i = 0; i < 4; ++i) Sample();
    // Register 0x78 is the bank of voice 0. Bank 2 starts at 0x20000, which the mask for 0x20000
    // bytes turns into 0, so the voice must read the byte at 0x10.
    Write(0x78, 2);
    Play(0, 0x10, 0);
    Sample();
    EXPECT_EQ(dsp.voice_out[0], RigSampleByte(0x10) * 256);
}

// Voices, echo, an ADPCM voice and pans all moving.
class DspStateBlock : public DspRig {
  protected:
    void Busy()
    {
        // The unsigned product wraps at 32 bits and its top twelve bits give 0..4095; less 0x800,
        // the words spread over -2048..2047, giving gains and taps of both signs.
        for (int i = 0; i < DSP_ROM_WORDS; ++i) SetRom(i, static_cast<int16_t>(i * 2654435761u >> 20) - 0x800);
        Boot();
        for (int c = 0; c < 4; ++c) {
            // The rates 0x700 to 0xA69 are below one byte a sample, which leaves the voices'
            // phases between bytes when the record is saved.
            Play(c, 0x100 * c, 0x0700 + 0x123 * c, 0x1800);
            Write(0xBA + c, 0x0400);
            Write(0x80 + c, 0x100 + 17 * c);
        }
        Write(0x93, 0x2000);
        Write(0xCA, 0x2000);
        Write(0xCB, 0x2800);
        Write(0xCD, 0x3000);
        // The start flag comes last, once the ADPCM voice has its start, end and volume.
        Write(0xD6, 1);
        // Stops away from the start of the 6-entry echo line: 37 % 6 = 1.
        for (int i = 0; i < 37; ++i) Sample();
    }
    std::vector<uint8_t> block = std::vector<uint8_t>(sizeof(DspState));
};

TEST_F(DspStateBlock, RoundTripResumesTheSameSound)
{
    Busy();
    PortDspStateSave(&dsp, block.data());
    std::vector<int16_t> first;
    for (int i = 0; i < 300; ++i) {
        Sample();
        first.insert(first.end(), out, out + 2);
    }
    // Two silent runs would compare equal and prove nothing, so some output must be non-zero.
    ASSERT_NE(std::count(first.begin(), first.end(), 0), static_cast<long>(first.size()));

    // Copies of both ROMs at other addresses reveal whether loading keeps the receiving record's
    // own pointers or takes those stored in the block.
    std::vector<uint8_t> samples2 = samples;
    std::vector<uint16_t> rom2 = rom;
    DspState other;
    PortDspInit(&other, samples2.data(), kSampleRomSize, rom2.data());
    EXPECT_EQ(PortDspStateLoad(&other, block.data()), 0);
    EXPECT_EQ(other.sample_rom, samples2.data());
    EXPECT_EQ(other.dsp_rom, rom2.data());
    // The register map must point into the receiving record, or later register writes would change
    // another one.
    EXPECT_EQ(other.map.field[0x01], reinterpret_cast<uint16_t *>(&other.pcm[0].address));
    std::vector<uint8_t> again(sizeof(DspState));
    PortDspStateSave(&other, again.data());
    size_t kept = offsetof(DspState, data_latch), map = offsetof(DspState, map);
    // Only the span from the latch to the map is compared; the pointers outside it differ between
    // the two records.
    EXPECT_EQ(std::memcmp(again.data() + kept, block.data() + kept, map - kept), 0);

    std::vector<int16_t> second;
    for (int i = 0; i < 300; ++i) {
        int16_t o[2];
        PortDspSample(&other, o);
        second.insert(second.end(), o, o + 2);
    }
    EXPECT_EQ(first, second);
}

TEST_F(DspStateBlock, LoadKeepsTheRunningRomMask)
{
    Busy();
    PortDspStateSave(&dsp, block.data());
    // With this mask in force a voice could read beyond the sample ROM, so loading must keep the
    // mask of the ROM now attached.
    uint32_t wide = 0xFFFFFFFF;
    std::memcpy(block.data() + offsetof(DspState, sample_rom_mask), &wide, sizeof wide);
    EXPECT_EQ(PortDspStateLoad(&dsp, block.data()), 0);
    EXPECT_EQ(dsp.sample_rom_mask, kSampleRomSize - 1);
}

TEST_F(DspStateBlock, LoadBringsIndicesIntoRange)
{
    struct Case {
        const char *message; // empty: no correction expected
        size_t offset;
        int size;
        int32_t bad;
        int32_t loaded;
    };
    // Each row spoils one field, so exactly one correction is due. A position of 500 falls to 93,
    // the highest for 95 taps. The last row is the highest echo position accepted without a
    // message, even though the echo length is 6 at that point.
    const Case cases[] = {
        {"echo position 5000 is outside 0..1023; using 1023", offsetof(DspState, echo_position), 2, 5000, 1023},
        {"echo position -1 is outside 0..1023; using 0", offsetof(DspState, echo_position), 2, -1, 0},
        {"echo length 3000", offsetof(DspState, echo_length), 2, 3000, 1024},
        {"left wet filter tap count 200", offsetof(DspState, wet_fir[0].tap_count), 4, 200, 95},
        {"left wet filter position 500 is outside 0..93", offsetof(DspState, wet_fir[0].position), 4, 500, 93},
        {"right dry filter position -7", offsetof(DspState, dry_fir[1].position), 4, -7, 0},
        {"right wet delay write position 51", offsetof(DspState, wet_delay[1].write_position), 2, 51, 50},
        {"left dry delay read position -1", offsetof(DspState, dry_delay[0].read_position), 2, -1, 0},
        {"state counter 9", offsetof(DspState, state_counter), 4, 9, 5},
        {"state counter -3", offsetof(DspState, state_counter), 4, -3, 0},
        {"", offsetof(DspState, echo_position), 2, 1023, 1023},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        Busy();
        PortDspStateSave(&dsp, block.data());
        // The value is stored at the field's own width; four bytes would spill into the field
        // after a 16-bit one.
        if (c.size == 2) {
            int16_t v = static_cast<int16_t>(c.bad);
            std::memcpy(block.data() + c.offset, &v, 2);
        } else {
            std::memcpy(block.data() + c.offset, &c.bad, 4);
        }
        testing::internal::CaptureStderr();
        int fixed = PortDspStateLoad(&dsp, block.data());
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(fixed, c.message[0] ? 1 : 0);
        // An empty message is found in any text, so for the last row the count of 0 above is the
        // real check.
        EXPECT_NE(log.find(c.message), std::string::npos) << log;
        int32_t loaded = 0;
        if (c.size == 2) {
            // Reading through a signed 16-bit variable keeps the sign when the value is widened
            // for the comparison.
            int16_t v;
            std::memcpy(&v, reinterpret_cast<const uint8_t *>(&dsp) + c.offset, 2);
            loaded = v;
        } else {
            std::memcpy(&loaded, reinterpret_cast<const uint8_t *>(&dsp) + c.offset, 4);
        }
        EXPECT_EQ(loaded, c.loaded);
        // Running on shows that the corrected record can be played: 2000 samples are more than the
        // 1024 entries of a full echo line, and the position must stay inside it.
        for (int i = 0; i < 2000; ++i) Sample();
        EXPECT_GE(dsp.echo_position, 0);
        EXPECT_LT(dsp.echo_position, DSP_ECHO_LINE);
    }
}
