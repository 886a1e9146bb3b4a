#pragma once
// Between the state files and the thread that writes the hotkey's file off the frame.
#include <cstdint>

// Adds the CRC to a file image whose header is otherwise whole, and puts the image in the
// file's place: null, or the reason. It touches nothing but the image and the file layer,
// so that any thread may call it.
const char *PortStateImageReplace(const char *path, uint8_t *file, uint64_t size);
// Hands the image to a worker that writes it; the image is the worker's until the save is
// seen finished. 0, or -1 with SDL's error when nothing could be started.
int PortStateWorkerStart(const char *path, uint8_t *file, uint64_t size);
