#pragma once
// Shared set-up of the kernel tests: every test starts from the kernel's
// start-up tables on a fake clock, and handlers write one letter each into
// a trace so that the delivery order reads as a string.

#include "platform/sdl3_os.h"
#include "quon/kernel/kernel.h"
#include "quon/kernel/kernel_internal.h"
#include "quon/kernel/vsync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

extern std::string g_trace;
extern std::atomic<uint64_t> g_fake_now;

template <char C>
void Mark()
{
    g_trace += C;
}

uint32_t Get32(const uint8_t *block, uint32_t offset);
void Put32(uint8_t *block, uint32_t offset, uint32_t value);
uint64_t Get64(const uint8_t *block, uint32_t offset);
void Put64(uint8_t *block, uint32_t offset, uint64_t value);
uint64_t Address(QuonCallback fn);

class KernelTest : public testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
};
