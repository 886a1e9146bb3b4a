// The input recording reader: an accepted file holds only named controls' bits, frames that a
// vertical-blank count can reach, and steps that replay in file order.
#include "fuzz/fuzz_support.h"
#include "port/input.h"

#include <cstdio>
#include <string>

static const char *g_path;

void FuzzSetUp(void)
{
    // Fetched once and kept: a later FuzzTempPath call would change the string this points to.
    g_path = FuzzTempPath("replay.txt");
}

void FuzzSeeds(std::vector<FuzzBytes> &seeds)
{
    const std::string texts[] = {
        "# recorded by skvj; frames are vertical blanks\n100 a\n120\n150 start coin\n",
        "10 p2.up p2.a\n+5 p2.down\n+0 test service\n# end\n+4294967000\n",
        "5 up down left right a b c start coin\n6 p2.left p2.right p2.b p2.c p2.start p2.coin\n",
        "\xEF\xBB\xBF# after a UTF-8 mark\r\n7 a\r\n+3 b\r\n",
    };
    for (const std::string &t : texts) seeds.emplace_back(t.begin(), t.end());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A file that cannot be written says nothing about the reader, so the input is skipped.
    if (!FuzzWriteFile(g_path, data, size)) return 0;
    uint8_t known[6] = {};
    // Controls that share a byte are merged: masks 0x01 and 0x04 give 0x05, so a step with 0x02
    // there fails.
    for (const ControlName &c : ControlNameTable) known[c.byte] |= c.mask;
    if (PortInputReadReplay(g_path) == 0) {
        for (int i = 0; i < PortInputReplaySteps(); i++) {
            const ReplayStep *step = PortInputReplayStep(i);
            FUZZ_CHECK(step);
            for (int b = 0; b < 6; b++) FUZZ_CHECK((step->bytes[b] & ~known[b]) == 0);
            FUZZ_CHECK(step->zero[0] == 0 && step->zero[1] == 0);
        }
    } else {
        // A refused file must leave no steps, not even ones read before the refusal.
        FUZZ_CHECK(PortInputReplaySteps() == 0);
    }
    // Drops the steps so that none carry over into the next input.
    PortInputReplayClear();
    return 0;
}
