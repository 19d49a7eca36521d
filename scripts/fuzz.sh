#!/usr/bin/env bash
# Builds the libFuzzer targets with Clang, replays the seed corpus, then fuzzes
# each target for a bounded time.  Inputs found on the way go to the build
# folder; a failing input is kept in build/fuzz/artifacts and belongs in
# fuzz/corpus/TARGET from then on.
#
#   LEXORN_FUZZ_SECONDS  time per target and build (default: 60)
#   LEXORN_FUZZ_BUILDS   "native i686" (default on x86_64): the native build,
#                        then a 32-bit x86 one (clang -m32, g++-multilib)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${LEXORN_FUZZ_SECONDS:-60}
default_builds=native
[ "$(uname -m)" = "x86_64" ] && default_builds="native i686"
for kind in ${LEXORN_FUZZ_BUILDS:-$default_builds}; do
  build=build/fuzz
  toolchain=()
  if [ "$kind" = "i686" ]; then
    build=build/fuzz-i686
    toolchain=(-DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/linux-i686.cmake)
  fi
  CC=clang CXX=clang++ cmake -S . -B "$build" "${toolchain[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DLEXORN_BUILD_FUZZERS=ON -DLEXORN_BUILD_TESTS=OFF -DLEXORN_BUILD_BENCHMARKS=OFF \
    -DLEXORN_BUILD_CLI=OFF -DLEXORN_INSTALL=OFF -DLEXORN_WARNINGS_AS_ERRORS=ON
  cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)"

  mkdir -p "$build/artifacts"
  for target in word_file operations ini_file; do
    program="$build/bin/lexorn_fuzz_$target"
    echo "== $target ($kind): replaying fuzz/corpus/$target"
    "$program" -runs=0 "fuzz/corpus/$target"
    echo "== $target ($kind): fuzzing for ${seconds}s"
    found="$build/found/$target"
    mkdir -p "$found"
    "$program" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$build/artifacts/$target-" "$found" "fuzz/corpus/$target"
    echo "check passed: $target ($kind) fuzzed for ${seconds}s"
  done
done
