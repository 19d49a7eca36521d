/*
 * lexorn.h -- the whole public interface of the Lexorn library.
 *
 * Lexorn keeps one list of text entries (the word list) for the process that
 * loads it, and turns it into INI word files.  A host feeds entries with
 * append() and appendFromFile(), tidies the list with sort() and unique(),
 * writes one or more files with makeLexorn() and starts over with clear().
 *
 * Conventions shared by every function:
 *  - Text is passed as NUL-terminated 8-bit strings.  Bytes are taken as they
 *    are, in whatever code page the host uses; nothing is converted.  The
 *    library never keeps a pointer the caller passed.
 *  - Paths are handed unchanged to the C library's file-opening call, so a
 *    relative path resolves against the host's current directory.
 *  - Every function returns a 32-bit signed result code and never throws,
 *    prints or logs.  Running out of memory is reported through the result
 *    code and leaves the list as it was before the call.
 *  - The word list is created empty when the library is loaded and freed
 *    when it is unloaded.  Loading the library again while it is loaded
 *    reaches the same list.
 *  - Calls from several threads are safe and are serialised: every call
 *    holds one process-wide lock while it runs, so each runs as if it were
 *    alone, and a call made while another runs waits (asleep, not spinning)
 *    until that one returns.  Each call still runs on the caller's thread;
 *    the library starts no thread of its own, and every call works on a
 *    thread with a 64 KiB stack.
 *  - A call that could only wait for itself is refused: one made on a
 *    thread that is already inside a call (from a signal handler that
 *    interrupted it), one made by a thread inside fork() (from a signal
 *    handler, or from a pthread_atfork() handler of the host's), and every
 *    call once the library has closed (below).  A refused call returns at
 *    once, touching nothing, with its function's failure result, and sets
 *    errno to EDEADLK:
 *
 *        function                     refused or failed
 *        append, appendFromFile       0
 *        clear, sort, unique          0 (they cannot fail otherwise)
 *        makeLexorn                   -1
 *
 *  - After a call that failed, errno holds the reason (on Windows
 *    GetLastError() too): the system's own for a file, ENOMEM when memory
 *    ran out, EINVAL for a NULL argument, ENODATA (ERROR_EMPTY) for
 *    makeLexorn() on an empty list, EDEADLK (ERROR_POSSIBLE_DEADLOCK) for a
 *    refused call.  A call that succeeds leaves both alone.
 *  - A thread cancelled inside a call (pthread_cancel at a point where the
 *    call waits for a file, as fopen() would be cancelled) ends there; the
 *    lock is released and the list is as it was before the call.  A cancel
 *    that arrives as a call fails is acted on after the call has returned.
 *  - When the process ends or the library is unloaded, the library closes:
 *    every call made after that (from a host's atexit handler, say) is
 *    refused.
 *    The list is freed if no other thread's call is running, or if the one
 *    running ends within two seconds; otherwise, and when a signal handler
 *    ends the process during a call on its own thread, the list is left to
 *    the system.  Unloading the library (dlclose, FreeLibrary) while another
 *    thread's call runs is the host's error, as it is for any library: the
 *    unload waits up to two seconds for the call, and a call still running
 *    then goes on in code that is no longer there, which ends the process.
 *  - fork() never waits for the library.  When no call runs at the moment
 *    of the fork, the child's library has the whole list and works as the
 *    parent's does; when a call runs on any thread (a sort, a write, a wait
 *    for a FIFO), the child's library is closed as above, since the child
 *    has a copy of a list that was being changed.
 *    On Windows, ExitProcess ends the other threads before the library
 *    hears of it: a call they were making stops where it was (see
 *    makeLexorn for what that leaves).
 *  - Each function is also exported under its name with one leading
 *    underscore (_append, _makeLexorn, ...).  Both names are the same
 *    function; the second one is not declared here because C and C++
 *    reserve names that begin with an underscore.
 *
 * On 32-bit Windows the library is Lexorn.dll and every function is cdecl
 * with an undecorated name.
 */
#ifndef LEXORN_H
#define LEXORN_H

#include <stdint.h>

#define LEXORN_VERSION_MAJOR 1
#define LEXORN_VERSION_MINOR 0
#define LEXORN_VERSION_PATCH 0

/* LEXORN_CALL: the calling convention, cdecl wherever a platform has more
 * than one. */
#if defined(_WIN32) && !defined(_WIN64)
#define LEXORN_CALL __cdecl
#else
#define LEXORN_CALL
#endif

/* LEXORN_API: export while building the library, import for its users.
 * LEXORN_BUILDING is defined privately by the library's own build;
 * LEXORN_STATIC is for code that links the sources directly. */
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
 * The file is read as bytes, one entry per line, in file order:
 *  - every CR byte (0x0D) is dropped wherever it stands, so CR LF and LF
 *    line ends give the same entries, and a lone CR joins two words;
 *  - the first byte 0x1A ends the input;
 *  - a line ends after its LF; lines are read in pieces of at most 999 bytes
 *    (counted after the CRs are dropped, the LF included), so a line of 1000
 *    bytes or more becomes entries of 999 bytes followed by the rest;
 *  - a piece counts only up to its first NUL byte;
 *  - the LF is removed and pieces left empty are skipped, so a word file
 *    never adds an empty entry.
 *
 * Returns 1 when the file was opened and read whole (an empty file too).
 * Returns 0, with the list exactly as it was before the call, when path is
 * NULL, when the file cannot be opened or is a directory, when reading fails
 * part-way through, and when memory runs out.
 */
LEXORN_API int32_t LEXORN_CALL appendFromFile(const char *path);

/*
 * append -- append one entry to the end of the list.
 *
 * Copies the bytes of text up to its NUL, unchanged: an empty text adds an
 * empty entry, spaces and every other byte stay, and no test for duplicates
 * is made.
 *
 * Returns 1.  Returns 0 and adds nothing when text is NULL and when memory
 * runs out (an entry of 4 GiB or more counts as that).
 */
LEXORN_API int32_t LEXORN_CALL append(const char *text);

/*
 * clear -- remove and free every entry.  The list stays usable and empty.
 * Returns 1, also when the list was already empty; 0 when refused.
 *
 * <curses.h> defines clear() as a macro.  The name is declared in
 * parentheses here, which the macro leaves alone, so this header may come
 * before or after it; a host that includes both calls this function as
 * (clear)(), and gets curses' clear() from clear().
 */
LEXORN_API int32_t(LEXORN_CALL clear)(void);

/*
 * unique -- drop repeated neighbours.  Of every run of adjacent equal
 * entries (same length, same bytes) only the first stays; equal entries that
 * are not neighbours all stay, so call sort() first to remove every
 * duplicate.  Allocates nothing and cannot fail.  Returns 1; 0 when
 * refused.
 */
LEXORN_API int32_t LEXORN_CALL unique(void);

/*
 * sort -- put the list in byte order: bytes compare as unsigned values from
 * the first on, and an entry that is a leading part of another comes first.
 * No locale and no case folding ("B" < "a" < "ab" < "\xE9").  The sort is
 * stable and relinks entries without copying them.  For the call it takes a
 * scratch area of fixed size (at most 55 MiB of address space on 64-bit
 * systems and 36 MiB on 32-bit ones, of which it touches what the list
 * needs, never more for a longer list) and gives it back before it returns,
 * but for a short list's area of at most 1 MiB, which the library keeps for
 * the next sort until it is unloaded; where the area cannot be had it sorts
 * without one.  It cannot fail.  A list sorted before and appended to since
 * costs about what sorting the appended entries alone costs, plus a walk of
 * the list.  Returns 1; 0 when refused.
 */
LEXORN_API int32_t LEXORN_CALL sort(void);

/*
 * makeLexorn -- write the entries that begin with prefix to an INI word file.
 *
 * The file holds the header line "[word]", then one line per selected entry
 * in list order: its number among the selected entries (decimal, from 0),
 * '=', '"', the entry's bytes unescaped, '"'.  Every line ends with CR LF,
 * and an LF inside an entry is written as CR LF too.  An empty prefix, or
 * NULL, selects every entry; selection is byte for byte and case-sensitive.
 * The list is never changed.
 *
 * The selection is counted first: a file is written only when at least one
 * entry is selected.  The write is never one that fopen(path, "w") by the
 * same process would have refused, and never gives a file or its bytes to
 * anybody fopen() would not have.  It takes one of two ways, whichever keeps
 * what the file is:
 *  - Replaced: a new target, or a plain file with one name, owned by the
 *    caller, with no extended attributes.  The text goes to a new file
 *    beside it, ".NAME.lexorn-XXXXXXXXXXXXXXXX.tmp" (NAME: the target's
 *    name, X: random), open to its owner only while it is written; once it
 *    is whole and synced to the disk it takes the old file's group, mode and
 *    inode flags (on Windows its attributes and access rights) and the
 *    target's place, in one step, and the folder is synced.  A reader sees
 *    the old file or the whole new one.  When the folder's sync fails, the
 *    call returns -1 although the target already holds the new text.
 *  - Written in place, where a replacement would change what the file is,
 *    hand it to another user, or cannot be made: a symbolic link (written
 *    through, as by fopen(); a link to nowhere gets its file), a file with a
 *    second link, another owner or extended attributes, a folder that takes
 *    no new file, a move that is refused, and on Windows a path through a
 *    link, a junction or another name of the file, or one that names a
 *    stream ("words.ini:backup").  The target is written from its start, cut
 *    to the new size and synced before the call returns.  A text that does
 *    not fit, or passes the file-size limit, fails with the old file byte
 *    for byte as it was (on btrfs, blocks that a snapshot or a reflinked
 *    copy shares count as taking new room; on ZFS and bcachefs, which
 *    cannot count them, a target that shares blocks may still fail
 *    part-way); an I/O error part-way may leave a mix of the two texts,
 *    never longer than the longer of them.
 *
 * A name that was free when the call looked is written only as a new file,
 * never through something that appeared there meanwhile.  A path whose
 * spelling names a descriptor of the process (/dev/stdout, /dev/fd/N,
 * /proc/self/fd/N) is opened by the system with all of fopen()'s checks,
 * and where it leads to the descriptor's own file the text is written at
 * the descriptor's offset, nothing truncated or replaced; a descriptor that
 * is not open for writing (read-only, O_PATH, a pipe's read end) fails with
 * -1, even where fopen() would open its file afresh.  Devices and FIFOs
 * (/dev/null, NUL) are opened and written as fopen(path, "wb") would.
 *
 * After a power loss or a system crash, a replaced target holds the old
 * file or the whole new one; a target written in place holds the new text
 * once the call has returned, and before that any mix of the two.  A
 * process killed during the call leaves a replaced target whole, with
 * perhaps its temporary file, recognisable by its name, beside it; it
 * leaves a target written in place partly overwritten, never longer than
 * the longer of the two texts.
 *
 * Returns the number of entries written (1 or more).
 * Returns 0 when the list holds entries but none begins with prefix; no file
 * is touched.
 * Returns -1 when path is NULL or empty, when the list is empty (no file is
 * touched), when the file cannot be opened (a folder, a missing folder, a
 * file the process may not write, a file or FIFO planted by another user
 * in a sticky folder that the kernel protects), when the text does not fit,
 * when writing, syncing, closing or moving it fails, when memory runs out or
 * the count does not fit the result, and when the call is refused.  The
 * old file then stays as it was, except for the in-place cases above that
 * may leave a mix of the two texts, and except on Windows
 * when the system removed the old file during the move and the new one
 * could be put neither in its place nor into it: the temporary file then
 * holds the only copy of the text and is kept.
 */
LEXORN_API int32_t LEXORN_CALL makeLexorn(const char *path, const char *prefix);

#ifdef __cplusplus
}
#endif

#endif /* LEXORN_H */
