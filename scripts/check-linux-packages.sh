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

# The library's package: Multi-Arch: same, and no maintainer script, so
# that dpkg -r removes it whole (a postrm would leave it in state rc).
library=$(ls "$build"/liblexorn1_*.deb)
dpkg-deb -f "$library" Multi-Arch | grep -qx same ||
  { echo "the library's package is not Multi-Arch: same" >&2; exit 1; }
if dpkg-deb --ctrl-tarfile "$library" | tar t | grep -qE 'post(inst|rm)$'; then
  echo "the library's package has maintainer scripts" >&2; exit 1
fi
admin="$root/dpkg"
mkdir -p "$admin/updates" "$admin/info" "$root/installed"
touch "$admin/status" "$admin/available"
dpkg_here=(dpkg --admindir="$admin" --instdir="$root/installed" --force-not-root
  --force-script-chrootless --force-unsafe-io --force-depends --no-triggers)
# Its dependencies are not in this empty database; dpkg is told to go on.
"${dpkg_here[@]}" -i "$library" >/dev/null 2>&1
"${dpkg_here[@]}" -r liblexorn1 >/dev/null 2>&1
if [ -n "$(dpkg-query --admindir="$admin" -W -f='${db:Status-Abbrev}' liblexorn1 2>/dev/null)" ]; then
  echo "dpkg -r leaves liblexorn1 known to dpkg" >&2; exit 1
fi
echo "check passed: linux packages: the library's package is Multi-Arch: same and removes whole"

# The system's pkg-config file gives no -I or -L of the system's folders.
flags=$(PKG_CONFIG_PATH="$root/usr/lib/$multiarch/pkgconfig" pkg-config --cflags --libs lexorn |
  sed 's/ *$//')
[ "$flags" = "-llexorn" ] ||
  { echo "pkg-config of the system's copy gives '$flags', not '-llexorn'" >&2; exit 1; }

# A plain install into another prefix holds nothing that only a Debian
# package holds.
plain=build/package-plain
cmake -S . -B "$plain" -DCMAKE_BUILD_TYPE=Release -DLEXORN_BUILD_TESTS=OFF \
  -DLEXORN_BUILD_BENCHMARKS=OFF -DLEXORN_BUILD_EXAMPLES=OFF >/dev/null
cmake --build "$plain" -j "$jobs" >/dev/null
cmake --install "$plain" --prefix "$root/plain" >/dev/null
debian_only=$(cd "$root/plain" && find . -name 'changelog.Debian*' -o -path '*/lintian/*')
[ -z "$debian_only" ] ||
  { echo "a plain install holds Debian's files: $debian_only" >&2; exit 1; }
echo "check passed: linux packages: pkg-config of /usr is plain, and a plain install has no Debian files"

# The tarball holds what the three packages hold together.
diff <(tar tzf "$build"/lexorn-*-Linux.tar.gz | sed 's|^[^/]*/||' | grep -v '/$' | sort) \
     <(cd "$root" && find usr -type f -o -type l | sort)
echo "check passed: linux packages: the tarball holds the same files"
