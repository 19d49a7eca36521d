#!/usr/bin/env bash
# Installs bindings/python with pip into a fresh virtual environment, as a
# user would, and runs its test there against a built library; then checks
# that the installed package is marked typed, and that lexorn.load() finds a
# library that lies in the package's folder on its own.
#
#   scripts/check-python-package.sh LIBRARY
set -euo pipefail
cd "$(dirname "$0")/.."
library=$(realpath "${1:?the built liblexorn.so}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export PYTHONDONTWRITEBYTECODE=1

python3 -m venv "$work/venv"
# Nothing comes from the network: the package builds with its own backend.
"$work/venv/bin/pip" install --quiet --no-index ./bindings/python
cp bindings/python/test_lexorn.py "$work/"
(cd "$work" && LEXORN_LIBRARY="$library" "$work/venv/bin/python" -m unittest -q test_lexorn)
echo "python package: installed with pip, its test passed"
"$work/venv/bin/python" -c '
import os, lexorn
assert os.path.isfile(os.path.join(os.path.dirname(lexorn.__file__), "py.typed"))
'
echo "python package: marked typed (py.typed)"

mkdir "$work/beside"
cp -r bindings/python/lexorn "$work/beside/"
cp "$library" "$work/beside/lexorn/liblexorn.so"
(cd "$work/beside" && env -u LEXORN_LIBRARY python3 -c '
import os, lexorn
words = lexorn.load()
words.append(b"beside")
assert words.make_lexorn(os.path.join(os.getcwd(), "out.ini")) == 1
')
echo "python package: the library in the package's folder is found"

# A wheel with the library inside is tagged manylinux (an index takes no
# linux_* wheel), and its description speaks to whoever installed it.
mkdir "$work/with-library"
cp -r bindings/python/. "$work/with-library/"
cp "$library" "$work/with-library/lexorn/liblexorn.so"
"$work/venv/bin/pip" wheel --quiet --no-index --no-deps -w "$work/wheels" "$work/with-library"
wheel=$(ls "$work"/wheels/*.whl)
case "$(basename "$wheel")" in
  lexorn-*-py3-none-manylinux_2_*_"$(uname -m)".whl) ;;
  *) echo "the wheel with the library is $(basename "$wheel"), not manylinux" >&2; exit 1 ;;
esac
metadata=$(unzip -p "$wheel" '*/METADATA')
if grep -q 'pip install ./bindings' <<<"$metadata"; then
  echo "the wheel's description tells its user to build it" >&2; exit 1
fi
echo "check passed: python package: $(basename "$wheel"), with a description for its user"
