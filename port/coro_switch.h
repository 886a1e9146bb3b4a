#pragma once
// The hand-written halves of a switch and the frame they leave on a suspended stack.
#include <cstdint>

#include "port/coro.h"

extern "C" void PortCoroStackSwitch(CoroutineRecord *outgoing, uint64_t incoming_sp);
extern "C" void PortCoroTrampoline(void);

// The thread block's words a switch moves on Windows: stack base, stack limit, deallocation
// stack, and the chain of exception frames registered there (Wine finds its own frames by
// comparing their addresses with the stack searched, so a coroutine runs with none).
constexpr int CORO_TIB_WORDS = 4;
constexpr uint64_t CORO_TIB_NO_FRAMES = ~0ull;

#if defined(_WIN32)
// Eight general registers, ten vector registers in 168 bytes, the return address.
constexpr uint64_t CORO_FRAME_SIZE = 240;
constexpr uint64_t CORO_FRAME_ENTRY = 192;    // r12
constexpr uint64_t CORO_FRAME_ARGUMENT = 184; // r13
constexpr uint64_t CORO_FRAME_RETURN = 232;
extern "C" void PortCoroTibGet(uint64_t words[CORO_TIB_WORDS]);
extern "C" void PortCoroTibSet(const uint64_t words[CORO_TIB_WORDS]);
// The trampoline's unwind data describes a fixed frame: it must start 16-byte aligned.
static_assert((CORO_FIRST_FRAME_SIZE - CORO_FRAME_SIZE) % 16 == 0, "trampoline starts aligned");
#elif defined(__x86_64__)
// r15, r14, r13, r12, rbx, rbp from the lowest address up, then the return address.
constexpr uint64_t CORO_FRAME_SIZE = 56;
constexpr uint64_t CORO_FRAME_ENTRY = 24;    // r12
constexpr uint64_t CORO_FRAME_ARGUMENT = 16; // r13
constexpr uint64_t CORO_FRAME_RETURN = 48;
// No per-thread stack bounds to move outside Windows.
inline void PortCoroTibGet(uint64_t *) {}
inline void PortCoroTibSet(const uint64_t *) {}
#else
#error "the stack switch is written for x86-64 only"
#endif
static_assert(CORO_FRAME_SIZE <= CORO_FIRST_FRAME_SIZE, "first frame holds a switch frame");

#if SKV_SANITIZE
// Called by the trampoline before the entry, to finish the sanitizer's fiber switch.
extern "C" void PortCoroFiberStarted(void);
#endif
