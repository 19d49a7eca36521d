#!/usr/bin/env bash
# Builds the benchmark in Release and runs it on real word lists: Debian's
# wamerican-insane, wfrench, wngerman and wpolish, installed when missing.
# Arguments go to the benchmark program (for example --runs 5, --scenarios A),
# except --against REV.
# Scenario W (--scenarios W) also builds the timing host for 32-bit x86 Linux
# and, where mingw-w64 and Wine are found, for 32-bit and 64-bit Windows, and
# sets them beside the 64-bit Linux build.
# --against REV builds the library of the git revision REV too, 64-bit and
# 32-bit Linux, in a worktree below build/, with this checkout's timing host,
# as the baseline of the 64-bit and 32-bit Linux builds in scenarios W and C.
# Scenario T (--scenarios T) sorts every shape at every size, 64-bit and
# 32-bit Linux, in this build and in each REV; --against may be given more
# than once, and the first REV is the baseline of scenarios W and C.
# Scenario H (--scenarios H) times the whole program, 64-bit and 32-bit
# Linux and each REV's, against GNU sort + awk at both parallel settings in
# one hyperfine run (bench/whole_process.py; hyperfine and strace are
# installed when missing), on the machine's CPUs and then on each CPU set of
# --cpus SET (taskset's list; may be given more than once; by default 0-3
# and 0 where the machine has four CPUs or more), every command given those
# CPUs alone.
set -euo pipefail
cd "$(dirname "$0")/.."

revisions=()
arguments=()
cpuSets=()
while [ $# -gt 0 ]; do
  if [ "$1" = "--against" ]; then
    revisions+=("${2:?--against needs a revision}")
    shift 2
  elif [ "$1" = "--cpus" ]; then
    cpuSets+=(--cpus "${2:?--cpus needs a CPU set}")
    shift 2
  else
    arguments+=("$1")
    shift
  fi
done
set -- "${arguments[@]}"
runs=5
whole=false
for ((i = 1; i <= $#; i++)); do
  case "${!i}" in
  --runs) j=$((i + 1)) && runs=${!j} ;;
  --scenarios) j=$((i + 1)) && [[ ${!j} == *H* ]] && whole=true ;;
  esac
done

missing=()
packages=(wamerican-insane wfrench wngerman wpolish)
$whole && packages+=(hyperfine strace)
for package in "${packages[@]}"; do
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
# Scenario H runs each build's program as well.
hosts=(lexorn_timing_host)
$whole && options+=(-DLEXORN_BUILD_CLI=ON) && hosts+=(lexorn_cli)
build=build/benchmark
# This build has the program too, which scenario R runs.
cmake -S . -B "$build" "${options[@]}" -DLEXORN_BUILD_CLI=ON
cmake --build "$build" -j "$jobs" --target lexorn_benchmark lexorn_timing_host lexorn_cli

here=$PWD
# Each revision's library, 64-bit and 32-bit, timed by this checkout's
# timing host: the first as the baseline of scenarios W and C, all of them
# in scenario T.
baseline64=()
baseline32=()
sortBuilds64=(--sort-build "x86_64=$here/$build/bin/lexorn_timing_host $here/$build/lib/liblexorn.so")
sortBuilds32=(--sort-build "i686=$here/build/benchmark-x86/bin/lexorn_timing_host $here/build/benchmark-x86/lib/liblexorn.so")
for against in "${revisions[@]}"; do
  name=$(git rev-parse --short "$against")
  tree=build/baseline-tree
  rm -rf "$tree"
  git worktree prune
  git worktree add --detach -f "$tree" "$against" >/dev/null
  # The baseline's library, timed by this checkout's timing host.
  rm -rf "$tree/bench"
  cp -r bench "$tree/bench"
  for arch in x86_64 i686; do
    dir=$here/build/baseline-$name-$arch
    toolchain=()
    [ "$arch" = "i686" ] && toolchain=(-DCMAKE_TOOLCHAIN_FILE=$here/$tree/cmake/toolchains/linux-i686.cmake)
    cmake -S "$tree" -B "$dir" "${options[@]}" "${toolchain[@]}"
    cmake --build "$dir" -j "$jobs" --target "${hosts[@]}"
  done
  git worktree remove --force "$tree"
  host64="$here/build/baseline-$name-x86_64/bin/lexorn_timing_host $here/build/baseline-$name-x86_64/lib/liblexorn.so"
  host32="$here/build/baseline-$name-i686/bin/lexorn_timing_host $here/build/baseline-$name-i686/lib/liblexorn.so"
  if [ ${#baseline64[@]} -eq 0 ]; then
    baseline64=(--baseline "x86_64 $name=$host64")
    baseline32=(--baseline "i686 $name=$host32")
  fi
  sortBuilds64+=(--sort-build "x86_64 $name=$host64")
  sortBuilds32+=(--sort-build "i686 $name=$host32")
done

builds=()
if [[ " $* " == *" --scenarios "*W* || ${#baseline64[@]} -ne 0 ]]; then
  builds+=(--build "x86_64=$here/$build/bin/lexorn_timing_host $here/$build/lib/liblexorn.so" "${baseline64[@]}")
fi
if [[ " $* " == *" --scenarios "*[WTH]* ]]; then
  cmake -S . -B build/benchmark-x86 "${options[@]}" \
    -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/linux-i686.cmake
  cmake --build build/benchmark-x86 -j "$jobs" --target "${hosts[@]}"
fi
if [[ " $* " == *" --scenarios "*T* ]]; then
  builds+=("${sortBuilds64[@]}" "${sortBuilds32[@]}")
fi
if [[ " $* " == *" --scenarios "*W* ]]; then
  builds+=(--build "i686=$here/build/benchmark-x86/bin/lexorn_timing_host $here/build/benchmark-x86/lib/liblexorn.so" "${baseline32[@]}")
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
"$build/bin/lexorn_benchmark" --workdir "$build/data" "$@" "${builds[@]}"
if $whole; then
  programs=(--program "x86_64=$build/bin/lexorn" --program "i686=build/benchmark-x86/bin/lexorn")
  for against in "${revisions[@]}"; do
    name=$(git rev-parse --short "$against")
    for arch in x86_64 i686; do
      programs+=(--program "$arch $name=build/baseline-$name-$arch/bin/lexorn")
    done
  done
  if [ ${#cpuSets[@]} -eq 0 ] && [ "$(nproc)" -ge 4 ]; then
    cpuSets=(--cpus 0-3 --cpus 0)
  fi
  python3 bench/whole_process.py --words "$build/data/real-words.txt" --workdir "$build/data" \
    --runs "$runs" "${programs[@]}" "${cpuSets[@]}"
fi
