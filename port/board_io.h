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

void PortEepromLoad(void);
int PortEepromRead(void *buffer, int length, uint32_t offset);
// Writes reach the file at the next flush: once a frame (from the frame hook), and at exit.
int PortEepromWrite(const void *buffer, int length, uint32_t offset);
void PortEepromFlush(void);
// The flush the exit makes: a file another program holds (on Windows) is tried for up to 2
// seconds before its last contents are given up and said to be lost.
void PortEepromFlushAtExit(void);

int PortZnStateSize(void);
void PortZnStateSave(void *block);
void PortZnStateLoad(const void *block);
