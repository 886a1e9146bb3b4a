/*
 * Builds fixed-width text in the caller's buffer: both decimal forms share one routine that fills
 * from the right end, while hexadecimal digits and bits are placed by position.
 */
#include "game/operator/debug_format.h"

static void format_decimal(char *buffer, int32_t value, int width, char pad)
{
    if (width <= 0) {
        buffer[0] = 0;
        return;
    }
    // The magnitude in unsigned arithmetic, so that the most negative value has one.
    uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    int i = width;
    buffer[width] = 0;
    do {
        buffer[--i] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude && i > 0);
    // The sign needs a free place: -5 in width 4 padded with zeros gives "00-5", but -12 in width
    // 2 gives "12".
    if (value < 0 && i > 0) buffer[--i] = '-';
    while (i > 0) buffer[--i] = pad;
}

void format_decimal_space(char *buffer, int32_t value, int width)
{
    format_decimal(buffer, value, width, ' ');
}

void format_decimal_zero(char *buffer, int32_t value, int width)
{
    format_decimal(buffer, value, width, '0');
}

void format_hex(char *buffer, uint32_t value, int width)
{
    if (width < 0) width = 0;
    // Shifting a 32-bit value by 32 or more is undefined, so digits past the eighth are written as
    // "0".
    for (int i = width - 1, shift = 0; i >= 0; i--, shift += 4)
        buffer[i] = shift < 32 ? "0123456789ABCDEF"[value >> shift & 0xF] : '0';
    buffer[width] = 0;
}

char *format_bits(char *buffer, uint32_t value, int count)
{
    char *p = buffer;
    for (int bit = count - 1; bit >= 0; bit--) *p++ = bit < 32 && (value >> bit & 1) ? 'O' : '-';
    *p = 0;
    return p;
}
