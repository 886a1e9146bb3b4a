#pragma once
// The piece codes the demonstrations deal: one long sequence for the maximum-speed
// demonstrations and one for each lesson of the how-to-play courses.
#include <cstdint>

constexpr int DEMO_LONG_PIECES = 520;
constexpr int DEMO_LESSON_PIECES = 32;
constexpr int DEMO_LESSON_SEQUENCES = 4;

extern const uint8_t DemoLongSequence[DEMO_LONG_PIECES];
extern const uint8_t DemoLessonSequences[DEMO_LESSON_SEQUENCES][DEMO_LESSON_PIECES];
