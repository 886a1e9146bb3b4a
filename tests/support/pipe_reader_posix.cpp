/*
 * Reads a FIFO on a thread of its own, so that the test can run the writer meanwhile. The path and
 * the limit are set before that thread starts, and `got` belongs to it until PipeReaderJoin. A
 * FIFO without a reader makes a writer's open wait (or fail, if non-blocking), so starting the
 * thread is what lets the writer in.
 */
#include "tests/support/pipe_reader.h"
#include "tests/support/temp_folders.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

// Until `most` bytes, or until the writer closes.
static void read_pipe(PipeReader *reader)
{
    std::ifstream in(reader->path, std::ios::binary);
    // SIZE_MAX stands for no limit; no buffer of that size could be made beforehand, as is done
    // below.
    if (reader->most == SIZE_MAX) {
        reader->got.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        return;
    }
    reader->got.resize(reader->most);
    in.read(reinterpret_cast<char *>(reader->got.data()), static_cast<std::streamsize>(reader->most));
    // Cut to what came: with `most` 100 and a writer that closes after 40 bytes, 40 remain.
    reader->got.resize(static_cast<size_t>(in.gcount()));
}

bool PipeReaderStartShut(PipeReader *reader, size_t most)
{
    char name[] = "/tmp/skv-pipe-XXXXXX";
    if (!TempFolderMake(name)) return false;
    reader->folder = name;
    reader->path = reader->folder + "/pipe.wav";
    reader->most = most;
    return mkfifo(reader->path.c_str(), 0600) == 0;
}

void PipeReaderLetIn(PipeReader *reader)
{
    reader->thread = std::thread(read_pipe, reader);
}

bool PipeReaderStart(PipeReader *reader, size_t most)
{
    if (!PipeReaderStartShut(reader, most)) return false;
    PipeReaderLetIn(reader);
    return true;
}

void PipeReaderJoin(PipeReader *reader)
{
    // Not joinable when the pipe was never let in or could not be made.
    if (reader->thread.joinable()) reader->thread.join();
    if (!reader->folder.empty()) std::filesystem::remove_all(reader->folder);
}
