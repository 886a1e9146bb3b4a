#pragma once
// The separator the system writes between a folder and a name in it.
#ifdef _WIN32
inline const char k_separator[] = "\\";
#else
inline const char k_separator[] = "/";
#endif
