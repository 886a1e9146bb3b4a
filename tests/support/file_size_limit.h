#pragma once
// A limit on the size of the files the test writes, so that a write takes part of a piece
// and refuses the rest, as on a full disk. Linux sets it here (its signal caught since the
// start, as the program catches it, so that the write fails); a Windows program under Wine
// cannot, and takes the one its host set before starting it, named in SKV_TEST_FILE_SIZE_LIMIT
// (the host test test_wine_file_size_limit runs the cases so). `bytes` is 0, and `why` says
// why, without one.
#include <cstdint>
#include <cstdlib>
#ifndef _WIN32
#include <sys/resource.h>
#endif

struct FileSizeLimit {
    uint64_t bytes = 0;
    const char *why = "";
#ifdef _WIN32
    FileSizeLimit(uint64_t)
    {
        const char *given = getenv("SKV_TEST_FILE_SIZE_LIMIT");
        bytes = given ? strtoull(given, nullptr, 10) : 0;
        why = "a Windows program cannot limit its own files: test_wine_file_size_limit runs this under the host's";
    }
#else
    rlimit was = {};
    explicit FileSizeLimit(uint64_t limit)
    {
        why = "the file-size limit cannot be set";
        rlimit to = {};
        if (getrlimit(RLIMIT_FSIZE, &was) != 0) return;
        to = was;
        to.rlim_cur = limit;
        if (setrlimit(RLIMIT_FSIZE, &to) == 0) bytes = limit;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &was);
    }
#endif
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;
};
