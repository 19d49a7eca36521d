# Flags shared by every target of the project, as one interface target that
# each of them links privately.
add_library(lexorn_build_flags INTERFACE)
target_compile_features(lexorn_build_flags INTERFACE cxx_std_17)
if(MSVC)
  target_compile_options(lexorn_build_flags INTERFACE /W4 $<$<BOOL:${LEXORN_WARNINGS_AS_ERRORS}>:/WX>)
else()
  target_compile_options(lexorn_build_flags INTERFACE -Wall -Wextra
    $<$<BOOL:${LEXORN_WARNINGS_AS_ERRORS}>:-Werror>)
endif()
if(LEXORN_SANITIZE)
  target_compile_options(lexorn_build_flags INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(lexorn_build_flags INTERFACE -fsanitize=address,undefined)
endif()
if(LEXORN_SANITIZE_THREAD)
  target_compile_options(lexorn_build_flags INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(lexorn_build_flags INTERFACE -fsanitize=thread)
endif()

# Programs built for Windows with mingw-w64 carry their runtime, so that they
# run from any folder and under Wine without DLLs beside them.
if(MINGW)
  target_link_options(lexorn_build_flags INTERFACE -static -static-libgcc -static-libstdc++)
endif()

# Threads where the C library keeps them apart: the library's call lock on
# POSIX systems other than Linux, and the tests.  Windows needs nothing.
add_library(lexorn_threads INTERFACE)
if(NOT WIN32)
  find_package(Threads REQUIRED)
  target_link_libraries(lexorn_threads INTERFACE Threads::Threads)
endif()
