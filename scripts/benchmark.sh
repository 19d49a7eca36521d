#!/usr/bin/env bash
# Builds the benchmark in Release and runs it on real word lists: Debian's
# wamerican-insane, wfrench, wngerman and wpolish, installed when missing.
# Arguments go to the benchmark program (for example --runs 5, --scenarios A).
# Scenario W (--scenarios W) also builds the timing host for 32-bit x86 Linux
# and, where mingw-w64 and Wine are found, for 32-bit and 64-bit Windows, and
# sets them beside the 64-bit Linux build.
set -euo pipefail
cd "$(dirname "$0")/.."

missing=()
for package in wamerican-insane wfrench wngerman wpolish; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
if [ ${#missing[@]} -ne 0 ]; then
  echo "installing: ${missing[*]}"
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
fi

jobs=$(nproc 2>/dev/null || echo 2)
options=(-DCMAKE_BUILD_TYPE=Release -DLEXORN_BUILD_TESTS=OFF -DLEXORN_BUILD_BENCHMARKS=ON
  -DLEXORN_BUILD_CLI=OFF -DLEXORN_INSTALL=OFF)
build=build/benchmark
cmake -S . -B "$build" "${options[@]}"
cmake --build "$build" -j "$jobs" --target lexorn_benchmark lexorn_timing_host

builds=()
if [[ " $* " == *" --scenarios "*W* ]]; then
  here=$PWD
  builds+=(--build "x86_64=$here/$build/bin/lexorn_timing_host $here/$build/lib/liblexorn.so")
  cmake -S . -B build/benchmark-x86 "${options[@]}" \
    -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/linux-i686.cmake
  cmake --build build/benchmark-x86 -j "$jobs" --target lexorn_timing_host
  builds+=(--build "i686=$here/build/benchmark-x86/bin/lexorn_timing_host $here/build/benchmark-x86/lib/liblexorn.so")
  if command -v wine >/dev/null && command -v i686-w64-mingw32-g++-posix >/dev/null; then
    export WINEPREFIX="$here/build/wine" WINEDEBUG=-all
    [ -f "$WINEPREFIX/system.reg" ] || { wineboot -i >/dev/null 2>&1 || true; wineserver -w || true; }
    for arch in x86_64 i686; do
      dir=build/benchmark-win-$arch
      cmake -S . -B "$dir" "${options[@]}" -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/mingw-$arch.cmake
      cmake --build "$dir" -j "$jobs" --target lexorn_timing_host
      name=Win64
      [ "$arch" = "i686" ] && name=Win32
      builds+=(--build "$name=wine $here/$dir/bin/lexorn_timing_host.exe $here/$dir/bin/Lexorn.dll")
    done
  else
    echo "Scenario W without the Windows builds: mingw-w64 or Wine is missing"
  fi
fi
exec "$build/bin/lexorn_benchmark" --workdir "$build/data" "$@" "${builds[@]}"
