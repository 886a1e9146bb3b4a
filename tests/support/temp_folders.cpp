#include "tests/support/temp_folders.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

struct TempFolder {
    std::string path;
    int maker; // the process id: a child forked for a death test inherits the list
};

static std::vector<TempFolder> g_folders;

char *TempFolderMake(char *name)
{
    if (!mkdtemp(name)) return nullptr;
    g_folders.push_back({name, getpid()});
    return name;
}

void TempFoldersRemove(void)
{
    for (const TempFolder &folder : g_folders) {
        std::error_code ignored;
        if (folder.maker == getpid()) std::filesystem::remove_all(folder.path, ignored);
    }
}
