#!/usr/bin/env bash
# Builds the libFuzzer targets with Clang, replays the seed corpus, then fuzzes
# each target for a bounded time.  Inputs found on the way go to the build
# folder; a failing input is kept in build/fuzz/artifacts and belongs in
# fuzz/corpus/TARGET from then on.
#
#   LEXORN_FUZZ_SECONDS  time per target (default: 60)
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/fuzz
seconds=${LEXORN_FUZZ_SECONDS:-60}
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DLEXORN_BUILD_FUZZERS=ON -DLEXORN_BUILD_TESTS=OFF -DLEXORN_BUILD_BENCHMARKS=OFF \
  -DLEXORN_BUILD_CLI=OFF -DLEXORN_INSTALL=OFF -DLEXORN_WARNINGS_AS_ERRORS=ON
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)"

mkdir -p "$build/artifacts"
for target in word_file operations; do
  program="$build/bin/lexorn_fuzz_$target"
  echo "== $target: replaying fuzz/corpus/$target"
  "$program" -runs=0 "fuzz/corpus/$target"
  echo "== $target: fuzzing for ${seconds}s"
  found="$build/found/$target"
  mkdir -p "$found"
  "$program" -max_total_time="$seconds" -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$target-" "$found" "fuzz/corpus/$target"
done
