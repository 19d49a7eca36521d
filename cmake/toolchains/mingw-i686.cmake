# Cross build for 32-bit Windows (Lexorn.dll for cdecl hosts) with mingw-w64.
set(LEXORN_MINGW_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
