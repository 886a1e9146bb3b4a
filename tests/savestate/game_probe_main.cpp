// skv-game-state-probe save|load PATH: the real program's state passed between two
// processes whose images lie at different addresses. "save" runs the game for a while and
// writes the hotkey kind of state file, printing its frame counter; "load" runs a few
// frames of its own, loads the file, checks that the game's pointers name its own
// objects, runs on and prints the frame counter it reached. Both print the image base and
// the build hash.
#include "game/main/game_main.h"
#include "game/main/game_threads.h"
#include "game/play/play_seams.h"
#include "platform/plat_image.h"
#include "port/tools/savestate.h"
#include "tests/savestate/live_game.h"
#include "tests/support/temp_folders.h"

#include <SDL3/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

static int save(const char *path)
{
    LiveGameFrames(40);
    if (PortStateSaveFile(path) != 0) {
        fprintf(stderr, "save: %s\n", SDL_GetError());
        return 1;
    }
    printf("frame=%u\n", FrameCounter);
    return 0;
}

static int load(const char *path)
{
    LiveGameFrames(3);
    if (PortStateLoadFile(path) != 0) {
        fprintf(stderr, "load: %s\n", SDL_GetError());
        return 1;
    }
    printf("loaded=%u\n", FrameCounter);
    bool pointers =
        PlayWords.developer_flags == &DeveloperFlags && CurrentGameThread == game_thread_record(GAME_THREAD_COUNT);
    if (!pointers) {
        fputs("load: the game's pointers do not name this image's objects\n", stderr);
        return 1;
    }
    LiveGameFrames(30);
    printf("frame=%u\n", FrameCounter);
    return 0;
}

int main(int argc, char **argv)
{
    if (argc != 3) {
        fputs("usage: skv-game-state-probe save|load PATH\n", stderr);
        return 2;
    }
    // First, so that it runs after the exit handlers of the game, which may still write there.
    atexit(TempFoldersRemove);
    printf("base=%llx\n", static_cast<unsigned long long>(Plat_ImageBase()));
    printf("hash=%llx\n", static_cast<unsigned long long>(PortBuildHash()));
    fflush(stdout);
    if (LiveGameStart() != 0) return 3;
    int rc = strcmp(argv[1], "save") == 0 ? save(argv[2]) : strcmp(argv[1], "load") == 0 ? load(argv[2]) : 2;
    fflush(stdout);
    return rc;
}
