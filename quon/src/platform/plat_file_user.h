#pragma once
// Files the user names by a host path of their own (ROM sets, input recordings, the EEPROM,
// controls and state files, the remembered set path, screenshots), apart from the SDK's
// mapped folder.
#include <cstdint>
#include <cstdio>
#include <string>

// A descriptor open for reading when the path names a regular file (links followed), else -1.
// A FIFO, a device or a folder is refused without being waited on. *size gets the file's size.
int Quon_UserFileOpen(const char *path, uint64_t *size);
// Up to n bytes; fewer only at the end of the file or on an error.
uint64_t Quon_UserFileRead(int fd, void *buffer, uint64_t n);
// Null when this thread's last Quon_UserFileRead ended nowhere but at the end of the file;
// else the system's reason for the error that ended it.
const char *Quon_UserFileReadFailure(void);
void Quon_UserFileClose(int fd);
// The same refusal, as a stream for reading; null when refused.
FILE *Quon_UserFileStream(const char *path);
// What stood in the way of this thread's last Quon_UserFileOpen or Quon_UserFileStream.
enum QuonRefusal : int {
    QUON_REFUSED_OTHER = 0,       // a file that could not be read: the user's rights, or a fault
    QUON_REFUSED_ABSENT = 1,      // nothing at all at the path
    QUON_REFUSED_NOT_REGULAR = 2, // a folder, FIFO or device
    QUON_REFUSED_HELD = 3,        // another program holds it sharing no reads (Windows only)
};
// Why that call refused its path: "not a regular file" or the system's reason; *kind, when
// given, gets the QuonRefusal.
const char *Quon_UserFileRefusal(int *kind);
// Replaces the file whole. The data goes to a temporary file of its own beside the file,
// created new (never through a link planted there, never shared with another writer), which
// takes the old file's permissions, owner and group (where the user may set them), reaches the
// disk and is renamed over the file, so a kill at any point leaves the old file or the new one.
// A symbolic link is followed to the file it names (a dangling one to the new file's place),
// which is replaced while the link stays. A path that names something other than a regular
// file is left alone, and so is a file the user may not write (or one with no write bit at
// all), though its folder would take a new file. In a folder where the user may not create
// files, a file they may write is rewritten in place instead, once the room for the new contents
// is had, the holes of a sparse file included (so a full disk or the file size limit leaves
// the old file whole; a kill during the write can still leave it part new). On Windows a file
// another program holds open is renamed over where it shares its deletion and the system
// renames with POSIX semantics, else rewritten in place where it shares its writes, and else
// left as it is, the failure QUON_REPLACE_HELD.
// Null when replaced; else the reason, for a message, with the old file untouched.
//
// With `kept`, data that was written but could not be put in place is kept for the user: moved,
// still held, to the first free name of `NAME.new`, `NAME.new.1` to `NAME.new.99` beside the
// file (a move that never goes over a file or through a link there), or, where no such name
// can be had, left in its temporary file, which a later run's first write in that folder
// removes. `kept` names where it is, or is empty when the data was not kept.
//
// The temporary file is `.skvtmp-HHHHHHHH-RRRRRRRR` in the file's folder: HHHHHHHH is the
// FNV-1a 32-bit hash of the file's base name, RRRRRRRR random (both lower-case hex), so the
// name is short whatever the file's. Its writer holds it from creation to rename so that no
// other process can take it away (Linux: an exclusive flock; Windows: an open handle, without
// FILE_SHARE_DELETE until a move by its name needs that). The first replace in a folder in a
// run removes every file there with a temporary file's name (whichever file it was for; on
// Windows in any letter case) that no live writer holds, and the folder is not listed again
// in that run (two spellings of one folder count once), so a write's cost does not grow with
// the folder. No other name is ever removed: `NAME.tmp-XXXXXXXX` is the user's.
struct QuonKept {
    std::string path;
    int temporary; // 1 while it is in its temporary file
};
const char *Quon_UserFileReplace(const char *path, const void *data, uint64_t size, QuonKept *kept);
// The same for a file made anew each time (a screenshot): a link at the name is replaced
// itself, never followed, and the data is not forced to the disk before the rename.
const char *Quon_UserFileReplaceName(const char *path, const void *data, uint64_t size);
// What stopped this thread's last replace (of either kind) or new file, apart from its words:
// the user's rights on the file or its folder, a medium that takes no writes, another program
// that holds the file open sharing neither its writes nor its deletion (Windows only; the same
// write may work once it lets go), or anything else.
enum QuonReplaceFailure : int {
    QUON_REPLACE_OTHER = 0,
    QUON_REPLACE_DENIED = 1,
    QUON_REPLACE_READ_ONLY_MEDIUM = 2,
    QUON_REPLACE_HELD = 3,
};
int Quon_UserFileReplaceFailure(void);
// The most a replace waits in all between its tries of a file another program holds (on
// Windows a rename is tried again for a while), for a caller that times its own tries.
constexpr int QUON_REPLACE_HELD_WAIT_MS = 270;
// A new file at the path holding the data, on the disk when this returns null. Created only
// where nothing is at the name: a file, a folder or a link there (even one that leads nowhere)
// is never written through or over, and sets *taken to 1; so does a name the system keeps for
// a device. Else the reason, with nothing left at the name (a copy whose write failed is
// removed) and *taken 0. On POSIX only its owner may read and write it.
const char *Quon_UserFileCreateNew(const char *path, const void *data, uint64_t size, int *taken);
// How many names a file kept beside another may take: the first, then FIRST.1 to FIRST.99;
// enough for the user's own copies beside it, few enough to give up on at once in a folder
// full of them.
constexpr int QUON_KEPT_NAMES = 100;
// The n-th of them (0 is `first` itself).
std::string Quon_KeptName(const std::string &first, int n);
// Makes the folder (not its parents) unless it is one already; null, or the reason.
const char *Quon_UserFolderMake(const char *path);
// Null when the folder can be listed; else the system's reason. A name the system keeps for a
// device in every folder (Windows' NUL, CON, COM1, \\.\...) is refused as the device it is,
// whatever a listing of it would say.
const char *Quon_UserFolderRefusal(const char *path);
