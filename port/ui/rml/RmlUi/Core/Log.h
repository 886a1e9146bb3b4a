#pragma once
#include "RmlUi/Core/Types.h"

namespace Rml {

class Log {
  public:
    enum Type { LT_ALWAYS = 0, LT_ERROR, LT_ASSERT, LT_WARNING, LT_INFO, LT_DEBUG, LT_MAX };
    // Formats the message and hands it to the system interface.
    static void Message(Type type, const char *format, ...)
#if defined(__MINGW32__)
        // Checked as mingw's C99 printf, the one the Windows build formats with.
        __attribute__((format(gnu_printf, 2, 3)))
#elif defined(__GNUC__)
        __attribute__((format(printf, 2, 3)))
#endif
        ;
};

} // namespace Rml
