#pragma once
// The layer's log line: "[L][file:line][function] message" on standard error.

enum LogLevel { LOG_DEBUG = 0, LOG_INFO = 1, LOG_WARN = 2, LOG_ERROR = 3 };

// mingw checks "printf" formats against the Microsoft C runtime's; the Windows build formats
// with mingw's own C99 printf (__USE_MINGW_ANSI_STDIO), which knows %zu and %lld.
#if defined(__MINGW32__)
#define QUON_PRINTF_FORMAT gnu_printf
#else
#define QUON_PRINTF_FORMAT printf
#endif

void Quon_Log(int level, const char *file, int line, const char *function, const char *format, ...)
    __attribute__((format(QUON_PRINTF_FORMAT, 5, 6)));

#define QUON_LOG(level, ...) Quon_Log((level), __FILE__, __LINE__, __func__, __VA_ARGS__)
#define QUON_LOGD(...) QUON_LOG(LOG_DEBUG, __VA_ARGS__)
#define QUON_LOGI(...) QUON_LOG(LOG_INFO, __VA_ARGS__)
#define QUON_LOGW(...) QUON_LOG(LOG_WARN, __VA_ARGS__)
#define QUON_LOGE(...) QUON_LOG(LOG_ERROR, __VA_ARGS__)
