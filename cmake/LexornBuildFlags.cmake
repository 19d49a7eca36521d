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
# The oldest Windows whose calls the library uses: Vista, for slim locks,
# final path names and allocation without a new end of file.
if(WIN32)
  target_compile_definitions(lexorn_build_flags INTERFACE _WIN32_WINNT=0x0600)
endif()
# Files past 2 GiB on 32-bit POSIX systems too.
if(UNIX)
  target_compile_definitions(lexorn_build_flags INTERFACE _FILE_OFFSET_BITS=64)
endif()
# 32-bit x86: SSE2, which every Windows version still supported requires and
# every x86 processor of this century has.  Without it GCC drops the
# prefetches that the list walks rely on, and the sort, unique() and the
# writer run at the speed of one cache miss per node.
if(CMAKE_SIZEOF_VOID_P EQUAL 4 AND NOT MSVC
   AND CMAKE_SYSTEM_PROCESSOR MATCHES "^([iI][3-6]86|x86|X86|x86_64|AMD64|amd64)$")
  target_compile_options(lexorn_build_flags INTERFACE -msse2)
endif()
# Checks that cost time on every call (src/machine/debug_checks.h), such as
# the one that the sorts' static scratch serves one sort at a time: on in
# Debug builds and in the sanitizer builds, which CI runs every test in.
if(LEXORN_SANITIZE OR LEXORN_SANITIZE_THREAD OR LEXORN_BUILD_FUZZERS)
  target_compile_definitions(lexorn_build_flags INTERFACE LEXORN_DEBUG_CHECKS)
endif()
if(LEXORN_SANITIZE)
  target_compile_options(lexorn_build_flags INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(lexorn_build_flags INTERFACE -fsanitize=address,undefined)
endif()
if(LEXORN_BUILD_FUZZERS)
  target_compile_options(lexorn_build_flags INTERFACE
    -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all)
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
