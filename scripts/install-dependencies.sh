#!/usr/bin/env bash
# Installs with apt-get whatever the build and the tests need and this machine
# lacks.  Does nothing when everything is there.
set -euo pipefail

needed=()
have_package() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
for package in g++ cmake libgtest-dev libbenchmark-dev valgrind binutils; do
  have_package "$package" || needed+=("$package")
done

if [ ${#needed[@]} -ne 0 ]; then
  echo "installing: ${needed[*]}"
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${needed[@]}"
fi
