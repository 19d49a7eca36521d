"""Lexorn from Python, through ctypes.

    import lexorn
    words = lexorn.load()            # or lexorn.load("/path/to/liblexorn.so")
    words.append_from_file("words.txt")
    words.append(b"kiwi")
    words.sort()
    words.unique()
    count = words.make_lexorn("words.ini")          # every entry
    count_a = words.make_lexorn("words-a.ini", b"a")

Entries and prefixes are bytes, as the library takes them; a str is encoded
first, in UTF-8 unless another `encoding` is named.  Paths may be str, bytes
or path-like; on Windows a str path is encoded in the ANSI code page, which
the DLL's functions read.  The library
keeps one word list per process, so every object that load() returns works
on the same list.
"""

import ctypes
import ctypes.util
import os
import sys
from typing import Optional, Union

__all__ = ["WordList", "load", "__version__"]

__version__ = "1.0.0"

Text = Union[str, bytes, bytearray]
PathLike = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]


_FILE_NAMES = ("Lexorn.dll",) if sys.platform == "win32" else (
    "liblexorn.dylib",) if sys.platform == "darwin" else ("liblexorn.so.1", "liblexorn.so")


def _library_path() -> str:
    """LEXORN_LIBRARY, else a library beside this module, else the name the
    system's loader looks for."""
    path = os.environ.get("LEXORN_LIBRARY")
    if path:
        return path
    here = os.path.dirname(os.path.abspath(__file__))
    for name in _FILE_NAMES:
        if os.path.isfile(os.path.join(here, name)):
            return os.path.join(here, name)
    found = ctypes.util.find_library("Lexorn" if sys.platform == "win32" else "lexorn")
    return found or _FILE_NAMES[0]


def _path_bytes(path: PathLike) -> bytes:
    """A path as the library's functions take it: the system's bytes, and
    on Windows the ANSI code page's (a name it cannot hold raises
    UnicodeEncodeError)."""
    path = os.fspath(path)
    if isinstance(path, bytes):
        return path
    if sys.platform == "win32":
        return path.encode("mbcs")
    return os.fsencode(path)


def _entry_bytes(value: Text, what: str, encoding: str) -> bytes:
    """The bytes of an entry or a prefix: bytes as they are, a str encoded."""
    if isinstance(value, str):
        value = value.encode(encoding)
    if not isinstance(value, (bytes, bytearray)):
        raise TypeError(f"{what} must be bytes or str, not {type(value).__name__}")
    if b"\0" in value:
        raise ValueError(f"{what} cannot hold a NUL byte")
    return bytes(value)


class WordList:
    """The library's word list, driven through its six functions."""

    def __init__(self, library: ctypes.CDLL) -> None:
        """Wraps a loaded library; load() makes one."""
        self._lib = library
        text = [ctypes.c_char_p]
        for name, arguments in (("appendFromFile", text), ("append", text), ("clear", []),
                                ("unique", []), ("sort", []),
                                ("makeLexorn", [ctypes.c_char_p, ctypes.c_char_p])):
            function = getattr(library, name)
            function.argtypes = arguments
            function.restype = ctypes.c_int32

    def append(self, entry: Text, encoding: str = "utf-8") -> None:
        """Appends one entry exactly as given (a str encoded in `encoding`);
        raises TypeError for anything else, ValueError for a NUL byte and
        MemoryError when the library runs out of memory."""
        if self._lib.append(_entry_bytes(entry, "an entry", encoding)) != 1:
            raise MemoryError("the word list cannot take another entry")

    def append_from_file(self, path: PathLike) -> None:
        """Appends every non-empty line of a word file; raises OSError when the
        file cannot be read (the list is then unchanged)."""
        if self._lib.appendFromFile(_path_bytes(path)) != 1:
            raise OSError(f"cannot read word file {os.fsdecode(path)!r}")

    def clear(self) -> None:
        """Removes every entry; the list stays usable, and empty."""
        self._lib.clear()

    def sort(self) -> None:
        """Puts the entries in byte order (unsigned bytes, no locale); equal
        entries keep their order."""
        self._lib.sort()

    def unique(self) -> None:
        """Drops every entry equal to the one before it; after sort(), every
        repeat."""
        self._lib.unique()

    def make_lexorn(self, path: PathLike, prefix: Text = b"", encoding: str = "utf-8") -> int:
        """Writes the entries that begin with prefix (a str encoded in
        `encoding`) to an INI word file and returns how many it wrote; 0
        when none begins with prefix, and then no file is touched.  Raises
        OSError when the list is empty or the file cannot be written."""
        written = self._lib.makeLexorn(_path_bytes(path),
                                       _entry_bytes(prefix, "a prefix", encoding))
        if written < 0:
            raise OSError(f"cannot write {os.fsdecode(path)!r}: the word list is empty, "
                          "or the file cannot be opened or written")
        return written


def load(path: Optional[PathLike] = None) -> WordList:
    """Loads the library and returns its word list: from `path`, else from
    LEXORN_LIBRARY, else from beside this module, else through the system's
    loader.  Raises OSError naming what was tried when none loads."""
    chosen = os.fsdecode(path) if path else _library_path()
    try:
        return WordList(ctypes.CDLL(chosen))
    except OSError as error:
        raise OSError(f"cannot load the Lexorn library {chosen!r} ({error}); set LEXORN_LIBRARY "
                      "to its path, or put it in the lexorn package's folder") from error
