#pragma once
// The Shift-JIS text printer: up to four text streams, each a rectangle on screen with
// its own text buffer. A flush lays the text out in 16-pixel cells from the BIOS font,
// uploads the glyphs as a 4-bit texture and queues one textured quad per glyph (and an
// optional black background) straight to the GPU.
#include "quon/libgpu/packet.h"
#include "quon/log/log.h"

#include <cstdint>

constexpr int KANJI_STREAMS = 4;
constexpr int KANJI_SPRITES = 1024;
constexpr int KANJI_FLUSH_GLYPHS = 256;
constexpr uint32_t KANJI_NO_STREAM = 0xFFFFFFFFu;
constexpr int KANJI_STATE_SIZE = 72088;
// Where the font lies in the board BIOS image.
constexpr uint32_t KANJI_BIOS_FONT_OFFSET = 0x66000;

// The BIOS image stays allocated for the run.
void PortKanjiSetFont(const uint8_t *bios);

// The stream's index 0 to 3, or KANJI_NO_STREAM when four are open, the sprite pool has
// no room for `capacity` glyphs or the capacity is below 1.
uint32_t PortKanjiOpen(int x, int y, int w, int h, int texture_x, int texture_y, int clut_x, int clut_y,
                       int with_background, int capacity);
// Closes every stream.
void PortKanjiReset(int ignored);
// A stream outside the open ones (such as -1) means the current stream. Appends printf
// text, cut at the buffer's 2 x capacity - 1 characters; the new length, or -1 when the
// stream has no text buffer.
int PortKanjiPrint(int stream, const char *format, ...) __attribute__((format(QUON_PRINTF_FORMAT, 2, 3)));
// Draws the stream's text and empties it; its ordering-table head, or null when the text
// holds a byte or code the printer does not know (nothing drawn, the text kept).
OrderingTableEntry *PortKanjiFlush(int stream);

int PortKanjiStateSize(void);
void PortKanjiStateSave(uint8_t *block);
// 0, or -1 with a message and nothing changed when the block's counts or pointers do not
// describe streams inside the printer's own pools.
int PortKanjiStateLoad(const void *block);
// The load's judgement alone: 0, or -1 with the load's message.
int PortKanjiStateCheck(const void *block);
