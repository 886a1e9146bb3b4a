#pragma once
// The bytes the operator's ROM check expects at four places of the fixed ROM and
// of the banked ROM's first bank. They identify this project's own ROM set.
#include <cstdint>

constexpr uint32_t ROM_CHECK_OFFSETS[4] = {0x000000u, 0x155555u, 0x2aaaaau, 0x3fffffu};
constexpr uint8_t FIXED_ROM_CHECK_BYTES[4] = {0x53, 0x4b, 0x56, 0x35};
constexpr uint8_t BANKED_ROM_CHECK_BYTES[4] = {0x53, 0x4b, 0x56, 0x36};
