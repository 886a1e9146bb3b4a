/*
 * Binds the tool table to the real save-state, audio and video functions.
 */
#include "port/tools/tool_ops.h"

#include "platform/sdl3_audio.h"
#include "platform/sdl3_video.h"
#include "port/tools/savestate.h"

// Entries are matched by position, so keep the field order of PortToolOps.
PortToolOps PortTools = {
    PortStateCreate,       PortStateCapture,          PortStateRestore,  PortStateHashes,
    PortStatePrintTimings, PortStateSaveFile,         PortStateLoadFile, Quon_AudioLock,
    Quon_AudioUnlock,      Quon_VideoSetPresentFlags, Quon_VideoPresent, Quon_VideoReady,
};
