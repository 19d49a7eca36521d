/*
 * lexorn.h -- the whole public interface of the Lexorn library.
 *
 * Lexorn keeps one list of text entries (the word list) for the process that
 * loads it, and turns it into INI word files.  A host feeds entries with
 * append() and appendFromFile(), tidies the list with sort() and unique(),
 * writes one or more files with makeLexorn() and starts over with clear().
 *
 * Conventions shared by every function:
 *  - Text is NUL-terminated 8-bit strings, taken as bytes in the host's own
 *    code page; nothing is converted, no pointer passed is kept.  Paths go
 *    unchanged to the C library's file calls (relative ones resolve against
 *    the current directory; on Windows in the ANSI code page, which an
 *    application manifest can make UTF-8 with activeCodePage).
 *  - Every function returns a 32-bit signed result and never throws, prints
 *    or logs.  A failure leaves the list as it was, and its reason in errno
 *    (on Windows in GetLastError() too): the system's own for a file, ENOMEM
 *    when memory ran out, EINVAL for a NULL argument, ENODATA (ERROR_EMPTY)
 *    for makeLexorn() on an empty list, EDEADLK (ERROR_POSSIBLE_DEADLOCK)
 *    for a refused call.  A call that succeeds leaves both alone.
 *  - The list is made empty at load and freed at unload; loading the
 *    library again reaches the same list.
 *  - Calls from several threads are safe: each holds one process-wide lock,
 *    and a call made meanwhile waits.  A call runs on the caller's thread,
 *    in at most 64 KiB of its stack, and a thread cancelled in it ends it
 *    with the list as it was.  fork() never waits; a child forked while no
 *    call ran has the whole list.
 *  - A call that could only wait for itself is refused: one made on a
 *    thread already inside a call (from a signal handler), one made by a
 *    thread inside fork() (from a signal handler or a pthread_atfork()
 *    handler), and every call in a child forked while a call ran and after
 *    the library has closed (at the end of the process or at unload).  A
 *    refused call returns at once, touching nothing:
 *
 *        function                     refused or failed
 *        append, appendFromFile       0
 *        clear, sort, unique          0 (they cannot fail otherwise)
 *        makeLexorn                   -1
 *
 *  - Each function is exported a second time with one leading underscore
 *    (_append, ...), undeclared here since C reserves such names.
 *  - On 32-bit Windows the library is Lexorn.dll; every function is cdecl,
 *    its name undecorated.
 */
#ifndef LEXORN_H
#define LEXORN_H

#include <stdint.h>

#define LEXORN_VERSION_MAJOR 1
#define LEXORN_VERSION_MINOR 0
#define LEXORN_VERSION_PATCH 0

/* LEXORN_CALL: cdecl, wherever a platform has more than one convention. */
#if defined(_WIN32) && !defined(_WIN64)
#define LEXORN_CALL __cdecl
#else
#define LEXORN_CALL
#endif

/* LEXORN_API: export while building the library (LEXORN_BUILDING), import
 * for its users; LEXORN_STATIC for code that links the sources directly. */
#if defined(LEXORN_STATIC)
#define LEXORN_API
#elif defined(_WIN32)
#if defined(LEXORN_BUILDING)
#define LEXORN_API __declspec(dllexport)
#else
#define LEXORN_API __declspec(dllimport)
#endif
#elif defined(__GNUC__) && defined(LEXORN_BUILDING)
#define LEXORN_API __attribute__((visibility("default")))
#else
#define LEXORN_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/*
 * appendFromFile -- append the lines of a word file to the end of the list.
 *
 * The file is read as bytes, one entry per line, in file order: every CR is
 * dropped wherever it stands (a lone CR joins two words); the first byte
 * 0x1A ends the input; lines are read in pieces of at most 999 bytes (after
 * the CRs are dropped, the LF included), so a longer line gives entries of
 * 999 bytes and the rest; a piece counts up to its first NUL; the LF is
 * removed and empty pieces are skipped, so no empty entry is added.
 *
 * Returns 1 when the file was read whole (an empty file too); 0, with the
 * list as it was, when path is NULL, the file cannot be opened or is a
 * directory, reading fails part-way, memory runs out, or the call is refused.
 */
LEXORN_API int32_t LEXORN_CALL appendFromFile(const char *path);

/*
 * append -- append one entry, the bytes of text up to its NUL, unchanged (an
 * empty text too), to the end of the list; duplicates are not looked for.
 * Returns 1; 0, adding nothing, when text is NULL, memory runs out (an entry
 * of 4 GiB or more counts as that), or the call is refused.
 */
LEXORN_API int32_t LEXORN_CALL append(const char *text);

/*
 * clear -- remove and free every entry; the list stays usable, and empty.
 * Returns 1, also on an empty list; 0 when refused.  The name is declared in
 * parentheses, which <curses.h>'s clear() macro leaves alone: a host that
 * includes both calls this function as (clear)().
 */
LEXORN_API int32_t(LEXORN_CALL clear)(void);

/*
 * unique -- drop repeated neighbours: of every run of adjacent equal entries
 * (same length, same bytes) only the first stays, so sort() first removes
 * every duplicate.  Allocates nothing.  Returns 1; 0 when refused.
 */
LEXORN_API int32_t LEXORN_CALL unique(void);

/*
 * sort -- put the list in byte order, stably: unsigned bytes from the first
 * on, a leading part before the longer entry, no locale and no case folding
 * ("B" < "a" < "ab" < "\xE9").  Entries are relinked, not copied.  The call
 * takes a scratch area (at most 55 MiB of address space on 64-bit systems
 * and 36 MiB on 32-bit ones, of which it touches what the list needs) and
 * gives it back, but for a short list's of at most 1 MiB, kept for the next
 * sort; without the area it sorts without one.  Entries appended to a sorted
 * list cost about what sorting them alone costs.  Returns 1; 0 when refused.
 */
LEXORN_API int32_t LEXORN_CALL sort(void);

/*
 * makeLexorn -- write the entries that begin with prefix to an INI word file.
 *
 * The file holds the line "[word]", then one line per selected entry in list
 * order: its number among them (decimal, from 0), '=', '"', the entry's bytes
 * unescaped, '"'.  Every line ends with CR LF, and an LF inside an entry is
 * written as CR LF too.  An empty or NULL prefix selects every entry, byte
 * for byte.  The list is not changed, and no file is touched unless an entry
 * is selected.  The write is one that fopen(path, "w") would have made, and
 * gives the file to nobody that fopen() would not; it takes one of two ways:
 *  - Replaced, a new file or a plain one of the caller's: the text goes to
 *    ".NAME.lexorn-XXXXXXXXXXXXXXXX.tmp" beside it, then, synced, takes its
 *    place in one step; a reader sees the old file or the whole new one.
 *  - In place, where a replacement would change what the file is (a link,
 *    a second name, another owner, attributes) or cannot be made: written
 *    from the start, cut and synced.  A text that does not fit fails first,
 *    with the old file as it was (on ZFS and bcachefs a file whose blocks a
 *    snapshot shares may still fail part-way).
 * A descriptor's path (/dev/stdout, /dev/fd/N) writes at that descriptor's
 * offset, and fails for one not open for writing; devices and FIFOs are
 * written as fopen() writes them.
 *
 * A crash or power loss leaves a replaced file whole, old or new, perhaps
 * with its temporary file beside it; a file written in place holds the new
 * text once the call has returned, before that perhaps a mix of both, never
 * longer than the longer one.
 *
 * Returns the number of entries written (1 or more); 0 when the list holds
 * entries but none begins with prefix.  Returns -1 when path is NULL or
 * empty, the list is empty, the file cannot be opened, written, synced or
 * moved, memory runs out, the count passes INT32_MAX, or the call is
 * refused; the old file then stays as it was, but for an I/O error part-way
 * in place, a folder sync that failed after the move (the new text is in
 * place), and on Windows a move that lost the old file (the temporary file
 * keeps the new text).
 */
LEXORN_API int32_t LEXORN_CALL makeLexorn(const char *path, const char *prefix);

#ifdef __cplusplus
}
#endif

#endif /* LEXORN_H */
