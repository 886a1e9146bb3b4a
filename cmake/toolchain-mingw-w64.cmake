# Cross-build for Windows x86-64 with Debian's mingw-w64 (posix threads), against the
# libraries set-up cross-builds into its cache prefix.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(SKV_MINGW x86_64-w64-mingw32)
set(SKV_WIN64_PREFIX /var/cache/skv/win64 CACHE PATH "Prefix of the cross-built Windows libraries")

set(CMAKE_C_COMPILER ${SKV_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${SKV_MINGW}-g++-posix)
set(CMAKE_ASM_COMPILER ${SKV_MINGW}-gcc-posix)
set(CMAKE_RC_COMPILER ${SKV_MINGW}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${SKV_MINGW} ${SKV_WIN64_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
