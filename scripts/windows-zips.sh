#!/usr/bin/env bash
# Builds the two Windows ZIPs, build/Lexorn-VERSION-win32.zip and
# build/Lexorn-VERSION-win64.zip: the library, the program and what the
# packages hold, cross-built with mingw-w64, without the tests.  Installs the
# cross compilers first where they are missing (which needs root).
set -euo pipefail
cd "$(dirname "$0")/.."

for tool in i686-w64-mingw32-g++-posix x86_64-w64-mingw32-g++-posix; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    bash scripts/install-dependencies.sh --windows
    break
  fi
done

jobs=$(nproc 2>/dev/null || echo 2)
for arch in x86 x64; do
  dir=build/zip-$arch
  cmake --preset "windows-$arch" -B "$dir" -DLEXORN_BUILD_TESTS=OFF \
    -DLEXORN_BUILD_BENCHMARKS=OFF -DLEXORN_BUILD_EXAMPLES=OFF
  cmake --build "$dir" -j "$jobs"
  rm -f "$dir"/Lexorn-*-win*.zip
  (cd "$dir" && cpack -G ZIP >/dev/null)
  cp "$dir"/Lexorn-*-win*.zip build/
done
ls build/Lexorn-*-win*.zip
