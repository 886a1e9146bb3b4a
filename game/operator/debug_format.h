#pragma once
// Fixed-width text formatters of the debug tools. Each writes exactly `width` characters
// and a NUL, so the buffer needs width + 1 bytes; a value too wide keeps its low digits.
#include <cstdint>

// Right-aligned, padded with spaces, the sign just before the digits.
void format_decimal_space(char *buffer, int32_t value, int width);
// Right-aligned, padded with "0", the sign just before the digits.
void format_decimal_zero(char *buffer, int32_t value, int width);
// The low 4 x width bits as upper-case hexadecimal digits.
void format_hex(char *buffer, uint32_t value, int width);
// The low `count` bits from the highest down, "O" for 1 and "-" for 0; returns the NUL.
char *format_bits(char *buffer, uint32_t value, int count);
