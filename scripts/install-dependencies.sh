#!/usr/bin/env bash
# Installs with apt-get whatever the build and the tests need and this machine
# lacks; with --windows also the mingw-w64 cross compilers and Wine (32-bit
# and 64-bit).  Does nothing when everything is there.
set -euo pipefail

have_package() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

packages=(g++ cmake libgtest-dev valgrind binutils python3 pkg-config clang libclang-rt-14-dev
  mono-mcs mono-runtime fp-compiler g++-multilib)
if [ "${1:-}" = "--windows" ]; then
  packages+=(g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine wine64 wine32:i386)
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
