#!/usr/bin/env bash
# Builds the benchmark in Release and runs it on real word lists: Debian's
# wamerican-insane, wfrench, wngerman and wpolish, installed when missing.
# Arguments go to the benchmark program (for example --runs 5, --scenarios A).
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

build=build/benchmark
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DLEXORN_BUILD_TESTS=OFF -DLEXORN_BUILD_BENCHMARKS=ON
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" --target lexorn_benchmark
exec "$build/bin/lexorn_benchmark" --workdir "$build/data" "$@"
