# The version of the library, as the header gives it, is the one that the
# newest CHANGELOG entry and the Python package name.
#   cmake -DSOURCE_DIR=... -DVERSION=... -P check_versions.cmake
file(STRINGS ${SOURCE_DIR}/CHANGELOG.md releases REGEX "^## [0-9]+\\.[0-9]+\\.[0-9]+")
list(GET releases 0 newest)
string(REGEX MATCH "[0-9]+\\.[0-9]+\\.[0-9]+" newest "${newest}")
if(NOT newest STREQUAL VERSION)
  message(FATAL_ERROR "CHANGELOG.md's newest release is ${newest}, the library is ${VERSION}")
endif()
file(STRINGS ${SOURCE_DIR}/bindings/python/pyproject.toml python REGEX "^version = ")
if(NOT python STREQUAL "version = \"${VERSION}\"")
  message(FATAL_ERROR "bindings/python/pyproject.toml says ${python}, the library is ${VERSION}")
endif()

# One CMake minimum: the project's, the presets' and the README's.
file(STRINGS ${SOURCE_DIR}/CMakeLists.txt minimum REGEX "^cmake_minimum_required")
string(REGEX MATCH "[0-9]+\\.[0-9]+" minimum "${minimum}")
file(READ ${SOURCE_DIR}/CMakePresets.json presets)
string(REGEX MATCH "\"cmakeMinimumRequired\": {[^}]*\"major\": ([0-9]+),[^}]*\"minor\": ([0-9]+)" _ "${presets}")
if(NOT "${CMAKE_MATCH_1}.${CMAKE_MATCH_2}" STREQUAL minimum)
  message(FATAL_ERROR "CMakePresets.json needs CMake ${CMAKE_MATCH_1}.${CMAKE_MATCH_2}, CMakeLists.txt ${minimum}")
endif()
file(READ ${SOURCE_DIR}/README.md readme)
string(REGEX MATCHALL "CMake [0-9]+\\.[0-9]+" stated "${readme}")
list(REMOVE_DUPLICATES stated)
if(NOT stated STREQUAL "CMake ${minimum}")
  message(FATAL_ERROR "README.md states [${stated}], the project needs CMake ${minimum}")
endif()
