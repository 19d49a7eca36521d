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
or path-like; on Windows a str path is encoded in the process's ANSI code
page, which the DLL's functions read (UTF-8 where the program's manifest
sets activeCodePage), and a name that the code page cannot hold goes by its
short 8.3 name where there is one.  The library
keeps one word list per process, so every object that load() returns works
on the same list.

A failure raises the error its reason calls for: OSError with the system's
errno and the file's name (FileNotFoundError, PermissionError,
IsADirectoryError, ...), MemoryError when the library ran out of memory, and
RefusedError for a call that the library refused without doing anything (one
made while this thread is already inside a call, from a signal handler, or
in a forked child whose parent was inside one).
"""

import ctypes
import ctypes.util
import errno
import os
import sys
from typing import Optional, Union

__all__ = ["WordList", "RefusedError", "load", "__version__"]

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


def _short_name(path: str) -> Optional[str]:
    """Windows: the short (8.3) name of `path`, or of its folder followed by
    its own name, where the file does not exist yet; None without one."""
    kernel32 = ctypes.WinDLL("kernel32", use_last_error=True)  # type: ignore[attr-defined]
    kernel32.GetShortPathNameW.argtypes = [ctypes.c_wchar_p, ctypes.c_wchar_p, ctypes.c_uint32]
    kernel32.GetShortPathNameW.restype = ctypes.c_uint32

    def short(long: str) -> Optional[str]:
        room = kernel32.GetShortPathNameW(long, None, 0)
        if room == 0:
            return None
        buffer = ctypes.create_unicode_buffer(room)
        return buffer.value if kernel32.GetShortPathNameW(long, buffer, room) else None

    found = short(path)
    if found is None:
        folder, name = os.path.split(os.path.abspath(path))
        found_folder = short(folder)
        found = os.path.join(found_folder, name) if found_folder else None
    return found


def _path_bytes(path: PathLike) -> bytes:
    """A path as the library's functions take it: the system's bytes, and
    on Windows the process's ANSI code page's, which is UTF-8 where the
    program's manifest asks for it (activeCodePage).  A name that the code
    page cannot hold goes by its short (8.3) name where the volume has one;
    otherwise it raises UnicodeEncodeError."""
    path = os.fspath(path)
    if isinstance(path, bytes):
        return path
    if sys.platform == "win32":
        try:
            return path.encode("mbcs")
        except UnicodeEncodeError:
            short = _short_name(path)
            if short is None:
                raise
            return short.encode("mbcs")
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


class RefusedError(RuntimeError):
    """The library refused the call and did nothing: it could only have
    waited for itself (a call on a thread already inside one, a thread
    inside fork(), a library that has closed)."""


# On Windows the reason is the thread's last error, since the DLL's C
# runtime is not Python's; elsewhere it is errno.
_ON_WINDOWS = sys.platform == "win32"
_REFUSED = 1131 if _ON_WINDOWS else errno.EDEADLK  # ERROR_POSSIBLE_DEADLOCK
_NO_MEMORY = 8 if _ON_WINDOWS else errno.ENOMEM  # ERROR_NOT_ENOUGH_MEMORY
_EMPTY = 4306 if _ON_WINDOWS else getattr(errno, "ENODATA", 61)  # ERROR_EMPTY
_OTHER = 31 if _ON_WINDOWS else errno.EIO  # ERROR_GEN_FAILURE


def _failure(reason: int, filename: Optional[PathLike] = None) -> Exception:
    """The exception for a failed call that left `reason`."""
    if reason == _REFUSED:
        return RefusedError("the Lexorn library refused the call: this thread is already "
                            "inside one, or the library has closed")
    if reason == _NO_MEMORY:
        return MemoryError("the Lexorn library ran out of memory")
    name = None if filename is None else os.fsdecode(filename)
    if reason == _EMPTY:
        return OSError(f"nothing to write to {name!r}: the word list is empty")
    if _ON_WINDOWS:
        # OSError derives errno, and the subclass, from the Windows code.
        return OSError(None, ctypes.FormatError(reason).strip(), name, reason)
    return OSError(reason, os.strerror(reason), name)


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

    def _call(self, name: str, *arguments) -> "tuple[int, int]":
        """Calls a function of the library; its result, and errno after it
        (0 where the call set none)."""
        if _ON_WINDOWS:
            ctypes.set_last_error(0)
            result = getattr(self._lib, name)(*arguments)
            return result, ctypes.get_last_error()
        ctypes.set_errno(0)
        result = getattr(self._lib, name)(*arguments)
        return result, ctypes.get_errno()

    def append(self, entry: Text, encoding: str = "utf-8") -> None:
        """Appends one entry exactly as given (a str encoded in `encoding`);
        raises TypeError for anything else, ValueError for a NUL byte,
        MemoryError when the library runs out of memory and RefusedError
        when it refuses the call."""
        result, reason = self._call("append", _entry_bytes(entry, "an entry", encoding))
        if result != 1:
            raise _failure(reason or _NO_MEMORY)

    def append_from_file(self, path: PathLike) -> None:
        """Appends every non-empty line of a word file; raises OSError with
        the system's reason and the file's name when it cannot be read (the
        list is then unchanged)."""
        result, reason = self._call("appendFromFile", _path_bytes(path))
        if result != 1:
            raise _failure(reason or _OTHER, path)

    def _tidy(self, name: str) -> None:
        result, reason = self._call(name)
        if result != 1:
            raise _failure(reason or _REFUSED)

    def clear(self) -> None:
        """Removes every entry; the list stays usable, and empty.  Raises
        RefusedError when the library refuses the call."""
        self._tidy("clear")

    def sort(self) -> None:
        """Puts the entries in byte order (unsigned bytes, no locale); equal
        entries keep their order.  Raises RefusedError when refused."""
        self._tidy("sort")

    def unique(self) -> None:
        """Drops every entry equal to the one before it; after sort(), every
        repeat.  Raises RefusedError when refused."""
        self._tidy("unique")

    def make_lexorn(self, path: PathLike, prefix: Text = b"", encoding: str = "utf-8") -> int:
        """Writes the entries that begin with prefix (a str encoded in
        `encoding`) to an INI word file and returns how many it wrote; 0
        when none begins with prefix, and then no file is touched.  Raises
        OSError when the list is empty (with no errno), and OSError with the
        system's reason and the file's name when the file cannot be
        written."""
        written, reason = self._call("makeLexorn", _path_bytes(path),
                                     _entry_bytes(prefix, "a prefix", encoding))
        if written >= 0:
            return written
        raise _failure(reason or _OTHER, path)


def load(path: Optional[PathLike] = None) -> WordList:
    """Loads the library and returns its word list: from `path`, else from
    LEXORN_LIBRARY, else from beside this module, else through the system's
    loader.  Raises OSError naming what was tried when none loads."""
    chosen = os.fsdecode(path) if path else _library_path()
    try:
        return WordList(ctypes.CDLL(chosen, use_errno=True, use_last_error=True))
    except OSError as error:
        raise OSError(f"cannot load the Lexorn library {chosen!r} ({error}); set LEXORN_LIBRARY "
                      "to its path, or put it in the lexorn package's folder") from error
