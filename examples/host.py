"""A Python host: a word database built through the ctypes binding.

    python3 host.py WORDFILE OUTDIR

writes OUTDIR/words.ini with every distinct entry in byte order and
OUTDIR/words-a.ini with those that begin with "a".  The binding is the
installed lexorn package, or bindings/python on PYTHONPATH.
"""

import os
import sys

import lexorn


def main(argv):
    if len(argv) != 3:
        print("usage: host.py WORDFILE OUTDIR", file=sys.stderr)
        return 2
    words = lexorn.load()
    words.append_from_file(argv[1])
    words.append("zucchini")
    words.sort()
    words.unique()
    print(words.make_lexorn(os.path.join(argv[2], "words.ini")), "entries")
    print(words.make_lexorn(os.path.join(argv[2], "words-a.ini"), "a"), "begin with a")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
