#include "tests/support/pipe_reader.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

bool PipeReaderStart(PipeReader *reader, size_t most)
{
    char name[] = "/tmp/skv-pipe-XXXXXX";
    if (!mkdtemp(name)) return false;
    reader->folder = name;
    reader->path = reader->folder + "/pipe.wav";
    reader->most = most;
    if (mkfifo(reader->path.c_str(), 0600) != 0) return false;
    reader->thread = std::thread([reader] {
        std::ifstream in(reader->path, std::ios::binary);
        if (reader->most == SIZE_MAX) {
            reader->got.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            return;
        }
        reader->got.resize(reader->most);
        in.read(reinterpret_cast<char *>(reader->got.data()), static_cast<std::streamsize>(reader->most));
        reader->got.resize(static_cast<size_t>(in.gcount()));
    });
    return true;
}

void PipeReaderJoin(PipeReader *reader)
{
    if (reader->thread.joinable()) reader->thread.join();
    if (!reader->folder.empty()) std::filesystem::remove_all(reader->folder);
}
