#pragma once
// The controls editor's pictures as RGBA pixels: the banner drawn in memory and the nine
// action icons decoded from the PNGs held in the program.
#include <cstddef>
#include <cstdint>
#include <vector>

struct PortImage {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> pixels; // width x height x RGBA, rows top to bottom
};

constexpr int MARQUEE_WIDTH = 1440, MARQUEE_HEIGHT = 144;
constexpr int ICON_WIDTH = 84, ICON_HEIGHT = 76, ICON_COUNT = 9;

PortImage PortMarqueeImage(void);
// A transparent icon (and one log line) when its picture cannot be decoded.
PortImage PortControlIconImage(int index);
// A test's own PNG for every icon; null restores the embedded pictures.
void PortSetIconSource(const void *data, size_t size);
// The decoding step on its own: 1 with the picture in `out`, else 0 with SDL's error set.
int PortDecodePng(const void *data, size_t size, PortImage *out);
