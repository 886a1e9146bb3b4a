#pragma once
// A WAV file the program wrote (44-byte header, 16-bit stereo frames at 44100 Hz), read whole.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

struct Wav {
    std::vector<uint8_t> bytes;
    uint32_t Get32(size_t at) const
    {
        uint32_t v;
        std::memcpy(&v, &bytes[at], 4);
        return v;
    }
    size_t Frames() const
    {
        return bytes.size() < 44 ? 0 : (bytes.size() - 44) / 4;
    }
    int16_t Sample(size_t frame, int side) const
    {
        int16_t v;
        std::memcpy(&v, &bytes[44 + 4 * frame + 2 * side], 2);
        return v;
    }
    // The loudest sample between two times in seconds.
    int Peak(double from, double to) const
    {
        int peak = 0;
        for (size_t f = (size_t)(from * 44100); f < Frames() && f < (size_t)(to * 44100); f++)
            for (int side = 0; side < 2; side++) peak = std::max(peak, std::abs((int)Sample(f, side)));
        return peak;
    }
};

inline Wav ReadWav(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return Wav{std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>())};
}
