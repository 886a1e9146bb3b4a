#pragma once
// Stands in for the save states, the audio lock and the presentation behind the tools,
// recording each call in order; any step can be made to fail.
#include "port/input.h"
#include "port/tools/tool_ops.h"

#include <cstring>
#include <string>
#include <vector>

struct FakeTools {
    std::vector<std::string> calls;
    bool fail_create = false, fail_capture = false, fail_restore = false;
    int lock_depth = 0;
    uint32_t captured_frame = 0;
};

inline FakeTools Fake;

inline void SetFrame(uint32_t v)
{
    uint8_t block[16] = {};
    memcpy(block, &v, 4);
    PortInputStateLoad(block);
}

// The capture keeps the frame count and the restore puts it back, as a real state does.
inline void InstallFakeTools(void)
{
    Fake = FakeTools{};
    static int state;
    PortTools.state_create = [](int vram, int audio, int spu_ram) {
        Fake.calls.push_back("create " + std::to_string(vram) + std::to_string(audio) + std::to_string(spu_ram));
        return Fake.fail_create ? nullptr : reinterpret_cast<SaveState *>(&state);
    };
    PortTools.state_capture = [](SaveState *, StateTimings *) {
        Fake.calls.push_back("capture");
        Fake.captured_frame = PortVblankCount();
        return Fake.fail_capture ? -1 : 0;
    };
    PortTools.state_restore = [](SaveState *, StateTimings *) {
        Fake.calls.push_back("restore");
        if (Fake.fail_restore) return -1;
        SetFrame(Fake.captured_frame);
        return 0;
    };
    PortTools.audio_lock = [] {
        Fake.calls.push_back("lock");
        Fake.lock_depth++;
    };
    PortTools.audio_unlock = [] {
        Fake.calls.push_back("unlock");
        Fake.lock_depth--;
    };
    PortTools.set_present_flags = [](int flags) { Fake.calls.push_back("flags " + std::to_string(flags)); };
    PortTools.present = [] { Fake.calls.push_back("present"); };
}

// The calls since the last look.
inline std::vector<std::string> TakeCalls(void)
{
    std::vector<std::string> calls;
    calls.swap(Fake.calls);
    return calls;
}
