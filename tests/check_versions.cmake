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
