#pragma once
// The board's switch words, output latches, control registers and its serial EEPROM file.
#include <cstdint>

uint32_t PortReadPlayerSwitches(int player);
uint32_t PortReadSystemSwitches(void);
void PortCounterOutputSet(uint32_t bits);
void PortCounterOutputClear(uint32_t bits);
void PortLockoutOutputSet(uint32_t bits);
void PortLockoutOutputClear(uint32_t bits);
uint8_t PortCounterOutputs(void);
uint8_t PortLockoutOutputs(void);
uint32_t PortBoardRegisterRead(uint32_t index);
uint32_t PortBoardRegisterWrite(uint32_t index, uint32_t value);
void PortTickWrapStub(void);

constexpr int EEPROM_SIZE = 2048;
constexpr int ZN_STATE_SIZE = 2072;

// Reads the file (SKV_EEPROM, or eeprom.bin in the preference folder) into the image. A file
// that is there but cannot be read is never written over in the run: that is said at once,
// and the run's image is kept in a file of its own beside it.
void PortEepromLoad(void);
int PortEepromRead(void *buffer, int length, uint32_t offset);
// Writes reach the file after the next flush: once a frame (from the frame hook), and at exit.
// The flush hands the last image to a writer of its own and returns at once; contents a write
// could not put in the file stay pending, tried again after a flush a second or more after the
// failure, and at exit.
int PortEepromWrite(const void *buffer, int length, uint32_t offset);
void PortEepromFlush(void);
// Until the write a flush began has ended, its failure said (a load of another file waits so).
void PortEepromWait(void);
// The flush the exit makes, within 2 seconds: the write under way is waited for, and a file
// another program holds (on Windows) is tried until then; contents that never reached the file
// are then given up and said to be lost.
void PortEepromFlushAtExit(void);
// The clock in milliseconds that spaces a failing write's tries, read on the frame's thread;
// tests replace it (null for the steady clock). Returns the one it replaces.
typedef int64_t (*PortEepromClockFn)(void);
PortEepromClockFn PortEepromSetClock(PortEepromClockFn clock);

int PortZnStateSize(void);
void PortZnStateSave(void *block);
void PortZnStateLoad(const void *block);
