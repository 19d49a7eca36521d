#!/usr/bin/env bash
# Makes the Linux packages with cpack (liblexorn1, liblexorn-dev and lexorn
# as .deb, and one .tar.gz), checks the .debs with lintian, and builds and
# runs a project that finds the library in the unpacked .debs, and their
# program, as a user of them would.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/package
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DLEXORN_BUILD_TESTS=OFF -DLEXORN_BUILD_BENCHMARKS=OFF -DLEXORN_BUILD_EXAMPLES=OFF >/dev/null
cmake --build "$build" -j "$jobs" >/dev/null
rm -f "$build"/*.deb "$build"/*.tar.gz
(cd "$build" && cpack >/dev/null)
ls "$build"/*.deb "$build"/*.tar.gz

# No error and no warning; the overrides the packages carry say why two
# warnings do not apply.
lintian --tag-display-limit 0 --fail-on error,warning "$build"/*.deb
echo "linux packages: lintian reports nothing"

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
for deb in "$build"/*.deb; do dpkg-deb -x "$deb" "$root"; done
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
cmake -S tests/consumers/find_package -B "$root/consumer" \
  -DLexorn_DIR="$root/usr/lib/$multiarch/cmake/Lexorn" \
  -DLEXORN_HOST_SOURCE="$PWD/examples/link_host.c" >/dev/null
cmake --build "$root/consumer" >/dev/null
LD_LIBRARY_PATH="$root/usr/lib/$multiarch" "$root/consumer/consumer" data/words.txt "$root"
"$root/usr/bin/lexorn" -su data/words.txt -e zucchini -o "$root/program.ini"
cmp "$root/words.ini" "$root/program.ini" >/dev/null ||
  { echo "the program and the library disagree" >&2; exit 1; }
for doc in lexorn/README.md lexorn/copyright liblexorn1/copyright liblexorn-dev/copyright; do
  [ -f "$root/usr/share/doc/$doc" ] || { echo "the packages lack $doc" >&2; exit 1; }
done
echo "linux packages: a project links the unpacked library, and its program runs"

# The tarball holds what the three packages hold together.
diff <(tar tzf "$build"/lexorn-*-Linux.tar.gz | sed 's|^[^/]*/||' | grep -v '/$' | sort) \
     <(cd "$root" && find usr -type f -o -type l | sort)
echo "check passed: linux packages: the tarball holds the same files"
