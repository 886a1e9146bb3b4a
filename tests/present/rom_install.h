#pragma once
// The synthetic ROM set's three game ROMs installed in-process and its directory
// read; without the directory every file is missing.
void install_synthetic_rom_set(bool with_directory = true);
