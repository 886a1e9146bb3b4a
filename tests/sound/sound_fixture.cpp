/*
 * Builds a small sound bank in memory and brings the sound library to a known state before each
 * test. TestBankBuild writes header and body together, because the sizes in the header must agree
 * with the blocks in the body, and TestBankOpen then passes them to the library in that order.
 * SoundTest::SetUp restores the saved library state, starts the sound system, rebuilds the bank
 * and clears the trace, so a test begins without register writes from the setup.
 */
#include "tests/sound/sound_fixture.h"

#include "quon/kernel/kernel.h"
#include "quon/kernel/vsync.h"
#include "quon/spu/spu.h"

#include <cstring>

static void Put16(uint8_t *p, uint16_t v)
{
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
}

uint8_t *TestBankProgram(TestBank *bank, int program)
{
    return bank->header + SOUND_BANK_TABLES + SOUND_BANK_PROGRAM_BYTES * program;
}

uint8_t *TestBankTone(TestBank *bank, int block, int tone)
{
    // Tone blocks follow all 128 program records, whether or not those programs are used.
    return bank->header + SOUND_BANK_TABLES + SOUND_BANK_PROGRAM_BYTES * 128 +
           SOUND_BANK_TONE_BYTES * (SOUND_BANK_TONES_PER_BLOCK * block + tone);
}

// A full-scale square wave: filter 0, shift 0, nibbles 7 and -8.
static void AddBlocks(std::vector<uint8_t> &body, int blocks, uint8_t first_flags, uint8_t last_flags)
{
    for (int b = 0; b < blocks; b++) {
        uint8_t block[16];
        block[0] = 0;
        // The last block's flags win over the first's, so a sample of a single block gets only
        // last_flags.
        block[1] = b == blocks - 1 ? last_flags : b == 0 ? first_flags : 0;
        std::memset(block + 2, 0x87, 14);
        body.insert(body.end(), block, block + 16);
    }
}

static void SetTone(TestBank *bank, int block, int tone, uint16_t sample)
{
    uint8_t *t = TestBankTone(bank, block, tone);
    t[1] = 0;
    t[2] = 127;            // volume
    t[3] = 64;             // pan
    t[4] = 60;             // centre note
    t[5] = 0;              // fine tune
    Put16(t + 16, 0x000F); // fastest attack, full sustain level
    Put16(t + 18, 0x1FC0); // slow sustain, fastest release
    Put16(t + 22, sample);
}

void TestBankBuild(TestBank *bank)
{
    std::memset(bank->header, 0, sizeof bank->header);
    std::memcpy(bank->header, "pBAV", 4);
    bank->header[4] = 7;
    Put16(bank->header + 18, 2); // tone blocks
    bank->header[22] = 3;        // samples
    bank->header[24] = 127;      // bank volume
    for (int p = 0; p < 3; p++) {
        uint8_t *record = TestBankProgram(bank, p);
        // Tone counts: 16 for program 0, none for program 1 and 4 for program 2, which leaves a
        // gap in the block numbering for tests to check.
        record[0] = p == 0 ? 16 : p == 2 ? 4 : 0;
        record[1] = 127;
        record[4] = 64;
    }
    // Fills the block with sample 1 before the lines below replace single tones: sample 2, noise
    // (255), no sample (0) and reverb mode 4.
    for (int t = 0; t < 16; t++) SetTone(bank, 0, t, 1);
    SetTone(bank, 0, 1, 2);
    SetTone(bank, 0, 2, 255);
    SetTone(bank, 0, 3, 0);
    TestBankTone(bank, 0, 4)[1] = 4;
    for (int t = 0; t < 4; t++) SetTone(bank, 1, t, 3);
    // The bank may be built repeatedly, and AddBlocks appends, so old samples have to go first.
    bank->body.clear();
    // Flags 0x04 mark the loop start and 0x03 the end with repeat, so this sample sounds on until
    // released. The other two end after their last block.
    AddBlocks(bank->body, 4, 0x04, 0x03);
    AddBlocks(bank->body, 2, 0, 0x01);
    AddBlocks(bank->body, 1, 0, 0x01);
    uint8_t *sizes = bank->header + SOUND_BANK_TABLES + SOUND_BANK_PROGRAM_BYTES * 128 + 512 * 2;
    // Entry 0 is left at zero because samples are numbered from 1. Sizes are in units of 8 bytes:
    // 8, 4 and 2.
    Put16(sizes + 2, 64 / 8);
    Put16(sizes + 4, 32 / 8);
    Put16(sizes + 6, 16 / 8);
}

int TestBankOpen(TestBank *bank)
{
    int slot = OpenSoundBankHeader(bank->header, -1);
    if (slot < 0) return -1;
    return TransferSoundBankBody(bank->body.data(), slot) == slot ? slot : -1;
}

void SoundStartLikeTheGame(void)
{
    SetVideoStandard(0);
    SetInterruptHandler(IRQ_VBLANK, Quon_VblankDispatch);
    SoundSystemInit();
    SetSoundTickMode(1);
    StartSoundTick();
    SetMasterVolume(127, 127);
}

TestBank &SharedTestBank(void)
{
    // Created on the first call and shared by every caller, so changes made through one reference
    // are visible through the others.
    static TestBank bank;
    return bank;
}

// Each test starts from the library as the program starts it: the state first
// seen, before any test ran, is put back.
static void RestorePristineLibrary(void)
{
    static std::vector<uint8_t> pristine;
    // An empty vector means that no state was saved yet. The first call has to come before
    // anything alters the library, or the altered state would become the one restored for every
    // test.
    if (pristine.empty()) {
        pristine.resize(Quon_SoundStateSize());
        Quon_SoundStateSave(pristine.data());
    }
    ASSERT_EQ(Quon_SoundStateLoad(pristine.data()), 0);
}

void SoundTest::SetUp()
{
    // Restoring comes first, since it would undo the start-up done by the calls after it.
    RestorePristineLibrary();
    Quon_SpuInit();
    SoundStartLikeTheGame();
    TestBankBuild(&bank);
    TraceClear();
}
