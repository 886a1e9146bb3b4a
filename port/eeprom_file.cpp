#include "port/eeprom_file.h"

#include "platform/plat_env.h"
#include "platform/plat_file_user.h"
#include "port/board_io.h"
#include "port/pref_path.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

EepromFile g_eeprom_file;

static std::string named_path(void)
{
    const char *env = Plat_EnvGet("SKV_EEPROM");
    if (env && strcmp(env, "none") == 0) return {};
    return env && *env ? std::string(env) : PortPrefFilePath("eeprom.bin");
}

static char *copy_of(const std::string &text)
{
    char *copy = static_cast<char *>(malloc(text.size() + 1));
    if (copy) memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// Without memory for the new name the old one stays: false.
static bool set_target(const std::string &name)
{
    char *copy = copy_of(name);
    if (!copy) return false;
    free(g_eeprom_file.target);
    g_eeprom_file.target = copy;
    return true;
}

static void forget(void)
{
    free(g_eeprom_file.path);
    free(g_eeprom_file.target);
    free(g_eeprom_file.foreign);
    g_eeprom_file = EepromFile{};
}

enum Found { FOUND_IMAGE, FOUND_NOTHING, FOUND_UNREAD };

// What the file holds of an image, or FOUND_UNREAD with the reason when it is there but could
// not be opened or read. A FIFO or device named here is never waited on: it reads as a new
// EEPROM, and the first write reports it.
static Found read_image(const char *path, uint8_t *image, char (&why)[EEPROM_WHY_ROOM])
{
    uint64_t size = 0;
    int fd = Quon_UserFileOpen(path, &size);
    if (fd < 0) {
        int kind = QUON_REFUSED_OTHER;
        const char *reason = Quon_UserFileRefusal(&kind);
        if (kind == QUON_REFUSED_ABSENT || kind == QUON_REFUSED_NOT_REGULAR) return FOUND_NOTHING;
        snprintf(why, sizeof why, "%s", reason);
        return FOUND_UNREAD;
    }
    // A short file leaves the rest of a new EEPROM, and so does one that shrank meanwhile.
    uint64_t want = size < EEPROM_SIZE ? size : EEPROM_SIZE;
    const char *failed = Quon_UserFileRead(fd, image, want) < want ? Quon_UserFileReadFailure() : nullptr;
    Quon_UserFileClose(fd);
    if (!failed) return FOUND_IMAGE;
    memset(image, 0xFF, EEPROM_SIZE);
    snprintf(why, sizeof why, "%s", failed);
    return FOUND_UNREAD;
}

// The image in a file of this run's own, at the first free name of PATH.new, PATH.new.1 ...,
// never over a file or through a link there: 0, or -1 with the reason, the target then the
// name it stopped at.
static int make_kept(const uint8_t *image, char (&why)[EEPROM_WHY_ROOM])
{
    const std::string first = std::string(g_eeprom_file.path) + ".new";
    for (int n = 0; n < QUON_KEPT_NAMES; n++) {
        std::string name = Quon_KeptName(first, n);
        int taken = 0;
        const char *failed = Quon_UserFileCreateNew(name.c_str(), image, EEPROM_SIZE, &taken);
        if (failed && taken) continue;
        // The user's file must never become the target.
        if (!set_target(name)) {
            snprintf(why, sizeof why, "%s", strerror(ENOMEM));
            return -1;
        }
        g_eeprom_file.kept = !failed;
        if (!failed) return 0;
        snprintf(why, sizeof why, "%s", failed);
        return -1;
    }
    set_target(first);
    snprintf(why, sizeof why, "every name from %s to %s is taken", first.c_str(),
             Quon_KeptName(first, QUON_KEPT_NAMES - 1).c_str());
    return -1;
}

// The user's file is left as it is for the rest of the run, and the run's image goes beside it.
static void keep_run_aside(const uint8_t *image, const char *unread_why, int *unsaved)
{
    g_eeprom_file.unread = 1;
    char why[EEPROM_WHY_ROOM];
    *unsaved = make_kept(image, why) != 0;
    const char *path = g_eeprom_file.path, *target = g_eeprom_file.target;
    if (*unsaved)
        fprintf(stderr,
                "[eeprom] cannot read %s: %s; it is left as it is, and the settings and records of this run cannot "
                "be kept in %s: %s\n",
                path, unread_why, target, why);
    else
        fprintf(stderr,
                "[eeprom] cannot read %s: %s; it is left as it is, and the settings and records of this run are "
                "kept in %s\n",
                path, unread_why, target);
}

EepromLoadResult EepromFileLoad(uint8_t *image, int *unsaved)
{
    *unsaved = 0;
    std::string path = named_path();
    EepromFile &f = g_eeprom_file;
    EepromLoadResult result = (f.path ? path == f.path : path.empty()) ? EEPROM_SAME_FILE : EEPROM_OTHER_FILE;
    if (result == EEPROM_OTHER_FILE) {
        forget();
        if (!path.empty()) {
            f.path = copy_of(path);
            f.target = copy_of(path);
            // Without memory for its name no file is used, as with none.
            if (!f.path || !f.target) forget();
        }
    }
    if (!f.path) return result;
    char why[EEPROM_WHY_ROOM];
    // Not read once, the user's file stays so for the run: its image is in the run's own file.
    if (f.unread) {
        if (f.kept) read_image(f.target, image, why);
        return result;
    }
    f.checked = 0;
    if (read_image(f.path, image, why) == FOUND_UNREAD) keep_run_aside(image, why, unsaved);
    return result;
}

// The copy goes to the first name where nothing is yet, NAME.old, NAME.old.1 ..., so it never
// overwrites a file of the user's, nor one a link there names.
static int keep_copy(char (&why)[EEPROM_WHY_ROOM])
{
    const EepromFile &f = g_eeprom_file;
    const std::string first = std::string(f.path) + ".old";
    for (int n = 0; n < QUON_KEPT_NAMES; n++) {
        std::string name = Quon_KeptName(first, n);
        int taken = 0;
        const char *failed = Quon_UserFileCreateNew(name.c_str(), f.foreign, f.foreign_size, &taken);
        if (!failed) {
            fprintf(stderr, "[eeprom] %s is not an EEPROM image; its old contents are kept in %s\n", f.path,
                    name.c_str());
            return 0;
        }
        if (!taken) {
            snprintf(why, sizeof why, "it is not an EEPROM image, and its old contents cannot be kept in %s: %s",
                     name.c_str(), failed);
            return -1;
        }
    }
    snprintf(why, sizeof why,
             "it is not an EEPROM image, and its old contents cannot be kept: every name from %s to %s "
             "is taken",
             first.c_str(), Quon_KeptName(first, QUON_KEPT_NAMES - 1).c_str());
    return -1;
}

enum Foreign { FOREIGN_NONE, FOREIGN_READ, FOREIGN_FAILED };

// What a file of another kind holds, read into the record; FOREIGN_NONE for an image, an empty
// file or nothing a write could go over (the replace says why for itself).
static Foreign read_foreign(char (&why)[EEPROM_WHY_ROOM])
{
    EepromFile &f = g_eeprom_file;
    uint64_t size = 0;
    int fd = Quon_UserFileOpen(f.path, &size);
    if (fd < 0) {
        int refused = QUON_REFUSED_OTHER;
        const char *reason = Quon_UserFileRefusal(&refused);
        if (refused == QUON_REFUSED_ABSENT || refused == QUON_REFUSED_NOT_REGULAR) return FOREIGN_NONE;
        // Held by another program, it may well be an image: tried again as a held file is.
        f.held = refused == QUON_REFUSED_HELD;
        if (f.held)
            snprintf(why, sizeof why, "%s", reason);
        else
            snprintf(why, sizeof why, "it cannot be read, so its old contents cannot be kept: %s", reason);
        return FOREIGN_FAILED;
    }
    if (size == 0 || size == EEPROM_SIZE) {
        Quon_UserFileClose(fd);
        return FOREIGN_NONE;
    }
    // A copy that large would be no typo's: the file is left as it is.
    uint8_t *contents = size <= (64u << 20) ? static_cast<uint8_t *>(malloc(size)) : nullptr;
    bool read = contents && Quon_UserFileRead(fd, contents, size) == size;
    Quon_UserFileClose(fd);
    if (!read) {
        free(contents);
        snprintf(why, sizeof why, "it is not an EEPROM image, and a copy of it cannot be kept");
        return FOREIGN_FAILED;
    }
    f.foreign = contents;
    f.foreign_size = size;
    return FOREIGN_READ;
}

// A file of some other kind named by mistake (a short or long one; the game formats either)
// is copied beside itself before the first write over it, and read for that once however often
// the copy fails; one that is there but cannot be read is not written over at all.
static int keep_foreign_file(char (&why)[EEPROM_WHY_ROOM])
{
    EepromFile &f = g_eeprom_file;
    if (!f.foreign) {
        Foreign found = read_foreign(why);
        if (found != FOREIGN_READ) return found == FOREIGN_NONE ? 0 : -1;
    }
    if (keep_copy(why) != 0) return -1;
    free(f.foreign);
    f.foreign = nullptr;
    return 0;
}

int EepromFileWrite(const uint8_t *image, char (&why)[EEPROM_WHY_ROOM])
{
    EepromFile &f = g_eeprom_file;
    f.held = 0;
    if (f.unread && !f.kept) {
        if (make_kept(image, why) != 0) return -1;
        fprintf(stderr, "[eeprom] the settings and records of this run are kept in %s\n", f.target);
        return 0;
    }
    if (!f.unread && !f.checked) {
        if (keep_foreign_file(why) != 0) return -1;
        f.checked = 1;
    }
    // Replaced whole, so a kill leaves the old file or the new one; the old file's
    // permissions are kept.
    const char *failed = Quon_UserFileReplace(f.target, image, EEPROM_SIZE, nullptr);
    if (!failed) return 0;
    f.held = Quon_UserFileReplaceFailure() == QUON_REPLACE_HELD;
    snprintf(why, sizeof why, "%s", failed);
    return -1;
}
