#pragma once
// What every fuzz target shares. A target is one file that defines FuzzSetUp, FuzzSeeds and
// LLVMFuzzerTestOneInput; under the fuzz preset libFuzzer drives it, in every other build a
// replay test runs its seeds and mutations of them (README.md).
#include <cstddef>
#include <cstdint>
#include <vector>

using FuzzBytes = std::vector<uint8_t>;

// Once, before the first input: the owner's start-up and the state every input starts from.
void FuzzSetUp(void);
// The small inputs a corpus starts from, made by the project's own code.
void FuzzSeeds(std::vector<FuzzBytes> &seeds);
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);

// A broken property: the message, then abort, so that the fuzzer keeps the input.
[[noreturn]] void FuzzFail(const char *what, const char *file, int line);
#define FUZZ_CHECK(condition)                                                                                          \
    do {                                                                                                               \
        if (!(condition)) FuzzFail(#condition, __FILE__, __LINE__);                                                    \
    } while (0)

// A file name in the run's own temporary folder, for readers that take a path.
const char *FuzzTempPath(const char *name);
// Writes the bytes to that file; false when it cannot.
bool FuzzWriteFile(const char *path, const uint8_t *data, size_t size);

// A state block's save, then load, then save again must give the same bytes.
void FuzzCheckSaveLoadSave(size_t size, void (*save)(void *block), bool (*load)(const void *block));
