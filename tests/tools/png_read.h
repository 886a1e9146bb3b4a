/*
 * Reads a PNG through libpng's simplified API into packed RGB bytes; ok stays false when either
 * read step fails, so check it before using the pixels.
 */
#pragma once
// Decodes a PNG file for the screenshot tests.
#include <png.h>

#include <cstdint>
#include <string>
#include <vector>

struct PngPicture {
    bool ok = false;
    uint32_t width = 0, height = 0, format = 0;
    std::vector<uint8_t> rgb;
};

inline PngPicture ReadPng(const std::string &path)
{
    PngPicture picture;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return picture;
    picture.width = image.width;
    picture.height = image.height;
    // Kept before the next line asks for RGB output, so the caller sees the format the file really
    // has.
    picture.format = image.format;
    image.format = PNG_FORMAT_RGB;
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    picture.ok = png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr) != 0;
    return picture;
}
