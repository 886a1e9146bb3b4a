#pragma once
// Aims the sound requests' library entries at the console's sound library.

void bind_sound_library(void);
