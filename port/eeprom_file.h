#pragma once
// Between the EEPROM's image and its file: what the load found at the file's path, where this
// run's image goes, and one try of a write. A try touches nothing but the record below and the
// file layer, so that the writer's thread can make it while the frame thread runs on.
#include <cstddef>
#include <cstdint>

// Room for a reason that names two paths.
constexpr size_t EEPROM_WHY_ROOM = 8448;

// Plain fields in static storage: nothing of it is destroyed before the exit's flush reads it.
struct EepromFile {
    char *path;   // the file named (malloc'd); null for none
    char *target; // where the image goes: the path, or where this run's image is kept instead
    int unread;   // there at the load but not read: never written over in this run
    int kept;     // for an unread file, whether target is a file made for this run
    int checked;  // known to hold an image, nothing, or a kept copy of what it held
    // What a file of another kind held, read once, until its copy is kept.
    uint8_t *foreign;
    uint64_t foreign_size;
    int held; // the last try met another program's hold on the file (Windows)
};
extern EepromFile g_eeprom_file;

enum EepromLoadResult { EEPROM_SAME_FILE, EEPROM_OTHER_FILE };
// Reads the file the setting names into the image (a new EEPROM's bytes where it is short or
// not read). A file that is there but cannot be read is said at once, with where this run's
// image is kept instead; *unsaved is set when that file could not be made yet.
EepromLoadResult EepromFileLoad(uint8_t *image, int *unsaved);
// One try of the image at the target: 0, or -1 with the reason in why.
int EepromFileWrite(const uint8_t *image, char (&why)[EEPROM_WHY_ROOM]);

// The writer's side, for the image's owner: the game's last write, to be put in the file at
// the next flush; an image the load could not put in a file, its failure said, tried again a
// second on; the file's pending image and failures forgotten for another file; and the exit's
// flush made sure of, which a put does too.
void EepromWriterPut(const uint8_t *image);
void EepromWriterPutUnsaved(const uint8_t *image);
void EepromWriterForget(void);
void EepromWriterWatchExit(void);
