#pragma once
// Every test starts from a freshly reset library with the recording renderer,
// an empty queue and the default kernel hooks.
#include "fake_renderer.h"
#include "quon/libgpu/driver.h"
#include "quon/libgpu/libgpu.h"
#include "quon/libgpu/packet.h"
#include "quon/libgpu/queue.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// Collects what the library prints through its hook.
extern std::string Printed;
int CapturePrint(const char *format, ...);

class GpuTest : public testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
};

// The low halves of the queued slots.
std::vector<uint32_t> QueuedWords(void);
// Slots as they sit in the queue, the high halves included.
std::vector<uint64_t> QueuedSlots(void);

// The layer's log lines written while `body` runs. Standard error stays as it
// is, so a sanitizer's report is never swallowed.
void BeginLogCapture(void);
std::string EndLogCapture(void);

template <class F>
std::string CaptureLog(F body)
{
    BeginLogCapture();
    body();
    return EndLogCapture();
}

template <class F>
std::string CaptureStdout(F body)
{
    testing::internal::CaptureStdout();
    body();
    return testing::internal::GetCapturedStdout();
}
