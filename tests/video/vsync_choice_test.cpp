// Which present mode each vertical-sync mode asks for, and when driver vertical sync paces.
#include "platform/sdl3_gpu_platform.h"

#include <gtest/gtest.h>

static constexpr double k_target = 59.8260978565;

// The inputs follow the argument order of ChooseVsync: rate is the target, monitor the display's
// own rate, and the three flags say what is available. The last two fields are the expected
// answer.
struct ChoiceCase {
    const char *name;
    int mode;
    double rate, monitor;
    bool swapchain, immediate, mailbox;
    SDL_GPUPresentMode present;
    int driver;
};

TEST(ChooseVsync, DecisionTable)
{
    // Without vertical sync the order of preference is immediate, mailbox, then vsync. The present
    // mode alone does not tell who paces: "off limited, vsync last" presents with vsync yet
    // expects driver 0, as does auto without a swapchain. A monitor rate of 0 or -1 counts as 60,
    // which is 20 % off a 50 Hz target, so that case expects immediate.
    const ChoiceCase cases[] = {
        {"auto, 60 Hz monitor is within 5 %", VSYNC_AUTO, k_target, 60.0, true, true, true, SDL_GPU_PRESENTMODE_VSYNC,
         1},
        {"auto, 144 Hz monitor", VSYNC_AUTO, k_target, 144.0, true, true, true, SDL_GPU_PRESENTMODE_IMMEDIATE, 0},
        {"auto, 50 Hz monitor is 16 % off", VSYNC_AUTO, k_target, 50.0, true, true, true, SDL_GPU_PRESENTMODE_IMMEDIATE,
         0},
        {"auto, 57 Hz is within 5 %", VSYNC_AUTO, k_target, 57.0, true, false, true, SDL_GPU_PRESENTMODE_VSYNC, 1},
        {"auto, 56.8 Hz is just outside", VSYNC_AUTO, k_target, 56.8, true, false, true, SDL_GPU_PRESENTMODE_MAILBOX,
         0},
        {"auto without a swapchain", VSYNC_AUTO, k_target, 60.0, false, false, false, SDL_GPU_PRESENTMODE_VSYNC, 0},
        {"auto, unknown monitor counts as 60", VSYNC_AUTO, k_target, 0.0, true, true, true, SDL_GPU_PRESENTMODE_VSYNC,
         1},
        {"auto, unknown monitor with a PAL target", VSYNC_AUTO, 50.0, -1.0, true, true, true,
         SDL_GPU_PRESENTMODE_IMMEDIATE, 0},
        {"an unknown mode acts as auto", 7, k_target, 144.0, true, true, false, SDL_GPU_PRESENTMODE_IMMEDIATE, 0},
        {"on", VSYNC_ON, k_target, 144.0, true, true, true, SDL_GPU_PRESENTMODE_VSYNC, 1},
        {"off limited, immediate first", VSYNC_OFF_LIMITED, k_target, 60.0, true, true, true,
         SDL_GPU_PRESENTMODE_IMMEDIATE, 0},
        {"off limited, mailbox next", VSYNC_OFF_LIMITED, k_target, 60.0, true, false, true, SDL_GPU_PRESENTMODE_MAILBOX,
         0},
        {"off limited, vsync last", VSYNC_OFF_LIMITED, k_target, 60.0, true, false, false, SDL_GPU_PRESENTMODE_VSYNC,
         0},
        {"off unlimited", VSYNC_OFF_UNLIMITED, k_target, 60.0, true, false, true, SDL_GPU_PRESENTMODE_MAILBOX, 0},
    };
    for (const ChoiceCase &c : cases) {
        VsyncChoice got = ChooseVsync(c.mode, c.rate, c.monitor, c.swapchain, c.immediate, c.mailbox);
        EXPECT_EQ(got.presentMode, c.present) << c.name;
        EXPECT_EQ(got.wantDriverVsync, c.driver) << c.name;
    }
}
