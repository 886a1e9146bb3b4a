#pragma once
// The layer's kernel: interrupt lines, raised and posted work, critical
// sections, kernel events and root counters. Nothing is preemptive: work is
// delivered when a kernel call on some thread runs the dispatcher, on that
// thread, under the kernel lock.

#include <cstdint>

// Every handler and callback of the kernel takes no arguments.
typedef void (*QuonCallback)(void);

enum InterruptLine {
    IRQ_VBLANK = 0,
    IRQ_CD = 2,
    IRQ_DMA = 3,
    IRQ_ROOT_COUNTER_0 = 4,
    IRQ_ROOT_COUNTER_1 = 5,
    IRQ_ROOT_COUNTER_2 = 6,
    IRQ_LINE_COUNT = 11,
};

enum : int { KERNEL_VBLANK_SLOTS = 8, KERNEL_DMA_CHANNELS = 7, KERNEL_EVENT_SLOTS = 16 };

enum EventClass : uint32_t {
    EVENT_ROOT_COUNTER_0 = 0xF2000000u,
    EVENT_ROOT_COUNTER_1 = 0xF2000001u,
    EVENT_ROOT_COUNTER_2 = 0xF2000002u,
    EVENT_VBLANK = 0xF2000003u,
    EVENT_SYSTEM_VBLANK = 0xF0000001u,
    EVENT_CD = 0xF0000003u,
    EVENT_SOUND_TRANSFER = 0xF0000009u,
    EVENT_CARD = 0xF0000011u,
    EVENT_CARD_IO = 0xF4000001u,
};

enum EventState : int32_t {
    EVENT_FREE = 0,
    EVENT_DISABLED = 0x1000,
    EVENT_ENABLED = 0x2000,
    EVENT_FIRED = 0x4000,
};

enum : uint32_t { EVENT_MODE_HANDLER = 0x1000u, EVENT_MODE_FLAG = 0x2000u, EVENT_DESCRIPTOR_BASE = 0xF1000000u };

// Lock and dispatch, for the layer's own libraries. The lock is recursive per
// thread; an unlock by a thread that does not own it is ignored.
void Quon_KernelLock(void);
void Quon_KernelUnlock(void);
void Quon_KernelDispatch(void);                              // caller holds the lock
void Quon_DeliverInterrupt(int line);                        // caller holds the lock and is dispatching
void Quon_DeliverEvent(uint32_t event_class, uint32_t spec); // caller holds the lock

// Safe from any thread.
void Quon_KernelRaise(uint32_t event_class, uint32_t spec);
void Quon_KernelPost(QuonCallback fn);

void Quon_RaiseVblank(void);
void Quon_VblankDispatch(void); // line 0's handler at start: vertical-blank callbacks 0..7
void Quon_DmaChannelDone(int channel);

QuonCallback SetDmaChannelCallback(int channel, QuonCallback fn);
QuonCallback SetInterruptHandler(int line, QuonCallback fn);
uint32_t SetInterruptMask(uint32_t mask);
uint32_t GetInterruptMask(void);
QuonCallback SetVblankCallbackSlot(int slot, QuonCallback fn);
QuonCallback SetVblankCallback(QuonCallback fn); // slot 4
int32_t SetCounterFlag(int index, int32_t value);
int ResetInterrupts(void);
int StopInterrupts(void);
int RestartInterrupts(void);
int InInterruptContext(void);
void BeginCriticalSection(void);
void EndCriticalSection(void);

// Kernel events; a descriptor is EVENT_DESCRIPTOR_BASE + slot, and only its
// low 16 bits are read.
uint32_t RegisterEvent(uint32_t event_class, uint32_t spec, uint32_t mode, QuonCallback handler);
int UnregisterEvent(uint32_t descriptor);
int ActivateEvent(uint32_t descriptor);
int DeactivateEvent(uint32_t descriptor);
int CheckEvent(uint32_t descriptor);
int AwaitEvent(uint32_t descriptor);
void SignalEvent(uint32_t event_class, uint32_t spec);
void RetractEvent(uint32_t event_class, uint32_t spec);

// Root counters 0..2 (identifier 3, EVENT_VBLANK's number, is the
// vertical-blank counter); only the low 16 bits of an identifier count.
enum : uint32_t { ROOT_MODE_SYSTEM_CLOCK = 0x0001u, ROOT_MODE_INTERRUPT = 0x1000u };
int StartRootCounter(uint32_t id, uint16_t target, uint32_t mode);
uint32_t ReadRootCounter(uint32_t id);
int RestartRootCounter(uint32_t id);
int EnableRootCounterInterrupt(uint32_t id);
int DisableRootCounterInterrupt(uint32_t id);
int Quon_UpdateRootCounters(uint32_t *next);
void Quon_PollRootCounters(void);
void Quon_KernelStartIrqThread(void);
void Quon_IrqThreadMain(void);

// The kernel's save-state block: 1000 bytes, little-endian. Load refuses a
// damaged block (0, nothing changed) and empties any handler slot that holds
// an address the kernel never installed.
enum : uint32_t { KERNEL_STATE_SIZE = 1000 };
uint32_t Quon_KernelStateSize(void);
void Quon_KernelStateSave(uint8_t *block);
int Quon_KernelStateLoad(const uint8_t *block);
// The load's judgement alone: 1 when it would load, else 0 with the load's message.
int Quon_KernelStateCheck(const uint8_t *block);
