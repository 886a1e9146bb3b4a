#pragma once
// Stands in for the save states, the audio lock and the presentation behind the tools,
// recording each call in order; any step can be made to fail.
#include "port/input.h"
#include "port/tools/savestate.h"
#include "port/tools/tool_ops.h"

#include <SDL3/SDL.h>

#include <cstdio>

#include <cstring>
#include <string>
#include <vector>

struct FakeTools {
    std::vector<std::string> calls;
    bool fail_create = false, fail_capture = false, fail_restore = false, fail_file = false;
    bool drift_on_restore = false; // the replay ends elsewhere: one hash moves
    bool music_runs_on = false;    // the music board is not put back: its hash moves
    int lock_depth = 0;
    uint32_t captured_frame = 0;
    uint32_t file_frame = 0; // the count a loaded state file holds
    DeterminismHashes hashes = {1, 2, 3, 4, 5, 6};
    std::vector<double> save_us, load_us; // the total each timed copy reports, in turn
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
    PortTools.state_capture = [](SaveState *, StateTimings *t) {
        Fake.calls.push_back("capture");
        Fake.captured_frame = PortVblankCount();
        if (t) *t = {};
        if (t && !Fake.save_us.empty()) {
            t->total_us = Fake.save_us.front();
            Fake.save_us.erase(Fake.save_us.begin());
        }
        return Fake.fail_capture ? -1 : 0;
    };
    PortTools.state_restore = [](SaveState *, StateTimings *t) {
        Fake.calls.push_back("restore");
        if (t) *t = {};
        if (t && !Fake.load_us.empty()) {
            t->total_us = Fake.load_us.front();
            Fake.load_us.erase(Fake.load_us.begin());
        }
        if (Fake.fail_restore) return -1;
        SetFrame(Fake.captured_frame);
        if (Fake.drift_on_restore) Fake.hashes.quon++;
        if (Fake.music_runs_on) Fake.hashes.music++;
        return 0;
    };
    PortTools.state_hashes = [](DeterminismHashes *h) {
        *h = Fake.hashes;
        return h->combined;
    };
    PortTools.print_timings = [](const char *label, const StateTimings *t) {
        fprintf(stderr, "[timings %s %.1f]\n", label, t->total_us);
    };
    PortTools.save_file = [](const char *path) {
        Fake.calls.push_back(std::string("save file ") + path);
        if (Fake.fail_file) SDL_SetError("the disk is full");
        return Fake.fail_file ? -1 : 0;
    };
    PortTools.load_file = [](const char *path) {
        Fake.calls.push_back(std::string("load file ") + path);
        if (Fake.fail_file) {
            SDL_SetError("the state file is damaged");
            return -1;
        }
        SetFrame(Fake.file_frame);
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
