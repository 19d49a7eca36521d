# What both mingw-w64 toolchain files share; they set LEXORN_MINGW_ARCH first.
# Test programs run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${LEXORN_MINGW_ARCH})

set(LEXORN_MINGW_PREFIX ${LEXORN_MINGW_ARCH}-w64-mingw32)
# The posix thread model: GoogleTest needs std::mutex.  Everything is linked
# statically, so no thread DLL is needed at run time.
set(CMAKE_C_COMPILER ${LEXORN_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${LEXORN_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${LEXORN_MINGW_PREFIX}-windres)
set(CMAKE_OBJDUMP ${LEXORN_MINGW_PREFIX}-objdump CACHE FILEPATH "objdump for the target")

set(CMAKE_FIND_ROOT_PATH /usr/${LEXORN_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(LEXORN_WINE wine)
if(LEXORN_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${LEXORN_WINE})
endif()
