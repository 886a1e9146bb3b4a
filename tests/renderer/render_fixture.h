#pragma once
// A window and SPIR-V device under a private X server with the renderer's resources made
// for it and its table installed behind the GPU queue; each test starts from zeroed video
// memory and the initial drawing registers.
#include "platform/sdl3_gpu_renderer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

class RenderTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite();
    void SetUp() override;

  public:
    // Runs queue words (one per slot) through the dispatcher, then flushes the batch.
    static void Dispatch(const std::vector<uint32_t> &words);
    static void Load(int x, int y, int w, int h, const std::vector<uint16_t> &pixels);
    static std::vector<uint16_t> Read(int x, int y, int w, int h);
    static uint16_t Pixel(int x, int y);
    // The texture's bytes as they are (R, G, B, A per texel).
    static std::vector<uint8_t> RawTexels(int x, int y, int w, int h);
};

uint32_t Pos(int x, int y);
uint32_t Rgb(int r, int g, int b);
uint16_t Pix(int r, int g, int b, bool mask = false);
uint16_t ClutWord(int x, int y);
// a / b rounded down, b > 0.
int64_t FloorDiv(int64_t a, int64_t b);
// The corners' values interpolated exactly at the centre of pixel (px, py), rounded down.
int64_t ExactInterpolation(const int *x, const int *y, const int *value, int px, int py);
// Whether the triangle covers pixel (px, py): its centre inside, or on a top or left edge.
bool TopLeftCovers(const int *x, const int *y, int px, int py);
