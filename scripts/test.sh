#!/usr/bin/env bash
# Builds Lexorn and runs every test.
#
# Settings, all optional, through the environment:
#   LEXORN_BUILD_DIR   build folder (default: build/test)
#   LEXORN_BUILD_TYPE  CMake build type (default: Release)
#   LEXORN_SANITIZE    ON: build with AddressSanitizer and UndefinedBehaviorSanitizer
#   LEXORN_WERROR      ON: treat compiler warnings as errors
set -euo pipefail
cd "$(dirname "$0")/.."

build=${LEXORN_BUILD_DIR:-build/test}
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B "$build" \
  -DCMAKE_BUILD_TYPE="${LEXORN_BUILD_TYPE:-Release}" \
  -DLEXORN_BUILD_TESTS=ON \
  -DLEXORN_SANITIZE="${LEXORN_SANITIZE:-OFF}" \
  -DLEXORN_WARNINGS_AS_ERRORS="${LEXORN_WERROR:-OFF}"
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure -j "$jobs"
