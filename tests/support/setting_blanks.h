#pragma once
// Whether a setting's value keeps the blanks before and after it: Windows drops them, since
// cmd keeps the one before "&&" in `set NAME=value && ...`.

inline bool SettingsKeepBlanks(void)
{
#ifdef _WIN32
    return false;
#else
    return true;
#endif
}
