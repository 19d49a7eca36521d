#!/usr/bin/env bash
# Builds Lexorn and runs every test: the native build, the 32-bit x86 Linux
# build, then the 32-bit and 64-bit Windows builds under Wine.
#
# Settings, all optional, through the environment:
#   LEXORN_BUILD_DIR   build folder of the first build (default: the preset's,
#                      build/test, build/sanitize or build/tsan)
#   LEXORN_BUILD_TYPE  CMake build type (default: the preset's)
#   LEXORN_JOBS        parallel build and test jobs (default: the CPUs)
#   LEXORN_SANITIZE    ON: build with AddressSanitizer and UndefinedBehaviorSanitizer
#   LEXORN_SANITIZE_THREAD  ON: build with ThreadSanitizer
#   LEXORN_WERROR      ON: treat compiler warnings as errors
#   LEXORN_BINDINGS    AUTO (default), ON or OFF: the .NET and Pascal binding
#                      tests; CI (CI=true) requires them.
#   LEXORN_LINUX32     OFF: skip the 32-bit x86 Linux build; ON: require it.
#                      Unset, it runs where g++ -m32 works, and CI requires it.
#   LEXORN_WINDOWS     OFF: skip the Windows builds; ON: require them.  Unset,
#                      they run where the cross compilers and Wine are found,
#                      and CI (CI=true) requires them.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${LEXORN_BUILD_DIR:-build/test}
jobs=${LEXORN_JOBS:-$(nproc 2>/dev/null || echo 2)}
werror=${LEXORN_WERROR:-OFF}

bindings=${LEXORN_BINDINGS:-}
if [ -z "$bindings" ]; then
  if [ "${CI:-}" = "true" ]; then bindings=ON; else bindings=AUTO; fi
fi

# The variant's preset: native, sanitize or thread-sanitize.
preset=native
[ "${LEXORN_SANITIZE:-OFF}" = "ON" ] && preset=sanitize
[ "${LEXORN_SANITIZE_THREAD:-OFF}" = "ON" ] && preset=thread-sanitize
settings=(-DLEXORN_WARNINGS_AS_ERRORS="$werror" -DLEXORN_BINDING_TESTS="$bindings")
[ -n "${LEXORN_BUILD_TYPE:-}" ] && settings+=(-DCMAKE_BUILD_TYPE="$LEXORN_BUILD_TYPE")

if [ -n "${LEXORN_BUILD_DIR:-}" ]; then
  echo "== $preset build in $build"
  cmake --preset "$preset" -B "$build" "${settings[@]}"
  cmake --build "$build" -j "$jobs"
  ctest --test-dir "$build" --output-on-failure -j "$jobs"
else
  echo "== $preset build"
  cmake --preset "$preset" "${settings[@]}"
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
fi

linux32=${LEXORN_LINUX32:-}
if [ -z "$linux32" ]; then
  if [ "${CI:-}" = "true" ]; then linux32=ON; else linux32=AUTO; fi
fi
if [ "$linux32" != "OFF" ] && [ "$(uname -m)" = "x86_64" ]; then
  if echo 'int main(){}' | g++ -m32 -x c++ - -o /dev/null 2>/dev/null; then
    echo "== linux-x86, 32-bit x86 Linux"
    # The Pascal binding's test, with the 32-bit compiler where it is there.
    cmake --preset linux-x86 -DLEXORN_WARNINGS_AS_ERRORS="$werror" -DLEXORN_BINDING_TESTS="$bindings"
    cmake --build --preset linux-x86 -j "$jobs"
    ctest --preset linux-x86 -j "$jobs"
  elif [ "$linux32" = "ON" ]; then
    echo "error: the 32-bit Linux tests need g++ -m32 (apt-get install g++-multilib)" >&2
    exit 1
  else
    echo
    echo "SKIPPED: the 32-bit x86 Linux tests: g++ -m32 does not work here."
    echo "  To run them: sudo apt-get install g++-multilib"
  fi
fi

windows=${LEXORN_WINDOWS:-}
if [ -z "$windows" ]; then
  if [ "${CI:-}" = "true" ]; then windows=ON; else windows=AUTO; fi
fi
[ "$windows" = "OFF" ] && exit 0

missing=""
for tool in i686-w64-mingw32-g++-posix x86_64-w64-mingw32-g++-posix wine; do
  command -v "$tool" >/dev/null 2>&1 || missing="$missing $tool"
done
if [ -n "$missing" ]; then
  if [ "$windows" = "ON" ]; then
    echo "error: the Windows tests need:$missing" >&2
    exit 1
  fi
  echo
  echo "SKIPPED: the Windows tests (Lexorn.dll, 32-bit and 64-bit, under Wine): missing$missing."
  echo "  To run them: sudo bash scripts/install-dependencies.sh --windows"
  exit 0
fi

# One Wine prefix for both architectures, kept beside the builds.
export WINEPREFIX="$PWD/build/wine" WINEDEBUG=-all
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "== creating the Wine prefix in $WINEPREFIX"
  wineboot -i >/dev/null 2>&1 || true
  wineserver -w || true
fi

for preset in windows-x86 windows-x64; do
  echo "== $preset, under Wine"
  cmake --preset "$preset" -DLEXORN_WARNINGS_AS_ERRORS="$werror"
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
