#!/usr/bin/env bash
# Installs with apt-get whatever the build and the tests need and this machine
# lacks; with --i386 also Free Pascal for 32-bit x86 Linux (the 32-bit
# binding test); with --windows the mingw-w64 cross compilers and Wine
# (32-bit and 64-bit) as well, and what --i386 installs.  Does nothing when
# everything is there.
set -euo pipefail

have_package() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

packages=(g++ cmake libgtest-dev valgrind binutils python3 pkg-config clang libclang-rt-14-dev
  mono-mcs mono-runtime mono-devel fp-compiler g++-multilib strace acl e2fsprogs python3-venv lintian
  dpkg-dev groff-base btrfs-progs unzip)
i386=no
case "${1:-}" in --i386 | --windows) i386=yes ;; esac
if [ "${1:-}" = "--windows" ]; then
  packages+=(g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine wine64 wine32:i386 llvm lld)
fi
if [ "$i386" = yes ]; then
  packages+=(fp-units-rtl-3.2.2:i386)
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386
  fi
fi

needed=()
for package in "${packages[@]}"; do
  have_package "$package" || needed+=("$package")
done
if [ ${#needed[@]} -ne 0 ]; then
  echo "installing: ${needed[*]}"
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${needed[@]}"
fi

# The 32-bit Free Pascal compiler, taken out of its package into the build
# tree: installing fp-compiler-3.2.2:i386 would pull in binutils:i386, which
# removes the native compilers.  It builds i386 programs with the system's
# binutils and the i386 units installed above.
cd "$(dirname "$0")/.."
fpc_i386=build/fpc-i386
if [ "$i386" = yes ] && [ ! -x "$fpc_i386/usr/lib/i386-linux-gnu/fpc/3.2.2/ppc386" ]; then
  mkdir -p "$fpc_i386/download"
  if ! (cd "$fpc_i386/download" && apt-get download fp-compiler-3.2.2:i386 >/dev/null 2>&1); then
    apt-get update -q
    (cd "$fpc_i386/download" && apt-get download fp-compiler-3.2.2:i386)
  fi
  dpkg-deb -x "$fpc_i386"/download/fp-compiler-3.2.2_*_i386.deb "$fpc_i386"
fi
