#pragma once
// Each presentation test starts from a freshly set-up display (video memory in
// a plain array) with buffer 0 being built.
#include "game/present/display.h"
#include "port/model_render.h"
#include "tests/sdklib/vram_renderer.h"

#include <gtest/gtest.h>

class PresentTest : public testing::Test {
  protected:
    void SetUp() override
    {
        InstallVramRenderer();
        init_display(320, 240, 800);
    }
    // The other buffer becomes the one being built, with an empty table.
    static void next_frame()
    {
        current_display_index ^= 1;
        current_display_buffer = display_buffer(current_display_index);
        PortClearOTagHook(current_display_buffer->ot, DISPLAY_OT_ENTRIES);
    }
};
