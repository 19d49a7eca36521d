// Lexorn.cs -- the Lexorn library for .NET (C#, VB.NET, F#) through P/Invoke.
//
//   Lexorn.WordList.AppendFromFile("words.txt");
//   Lexorn.WordList.Append(new byte[] { 0x6B, 0x69, 0x77, 0x69 });    // bytes as they are
//   Lexorn.WordList.Append("caf\u00e9", Encoding.GetEncoding(1252));  // or text in a code page
//   Lexorn.WordList.Sort();
//   Lexorn.WordList.Unique();
//   int all = Lexorn.WordList.MakeLexorn("words.ini");
//   int a = Lexorn.WordList.MakeLexorn("words-a.ini", new byte[] { 0x61 });
//
// The library keeps one word list per process, so the class is static.  Its
// functions are cdecl (the default for P/Invoke is stdcall on 32-bit
// Windows), and it takes entries as 8-bit bytes with no conversion, so they
// go in and out here as byte arrays; string overloads take the Encoding that
// turns the text into those bytes.  "lexorn" resolves to Lexorn.dll on
// Windows and to liblexorn.so on Linux.
//
// Result codes become what .NET users expect: a count, or an exception with
// the reason the library gives after a failed call (errno on Linux, the
// thread's last error on Windows, both read through SetLastError):
// FileNotFoundException, DirectoryNotFoundException,
// UnauthorizedAccessException, another IOException, OutOfMemoryException,
// and RefusedException for a call the library refused without doing anything.

using System;
using System.IO;
using System.Runtime.InteropServices;
using System.Text;

namespace Lexorn
{
    /// <summary>The library refused the call and did nothing: it could only
    /// have waited for itself (a call on a thread already inside one, a thread
    /// inside fork(), a library that has closed).</summary>
    public class RefusedException : InvalidOperationException
    {
        /// <summary>The refusal, with the reasons it can have.</summary>
        public RefusedException()
            : base("the Lexorn library refused the call: this thread is already inside one, " +
                   "or the library has closed") { }
    }

    // What Windows says of a name: whether the ANSI code page holds it, and
    // its short form.
    static class WindowsNames
    {
        [DllImport("kernel32", CharSet = CharSet.Unicode, SetLastError = true)]
        static extern uint GetShortPathNameW(string longPath, StringBuilder shortPath, uint room);

        [DllImport("kernel32", CharSet = CharSet.Unicode)]
        static extern int WideCharToMultiByte(uint codePage, uint flags, string text, int chars,
                                              byte[] bytes, int room, IntPtr defaultChar,
                                              out int usedDefaultChar);

        // Windows: whether the process's ANSI code page (UTF-8 where the
        // program's manifest sets activeCodePage) holds every character.
        internal static bool FitTheCodePage(string path)
        {
            const uint CP_ACP = 0, WC_NO_BEST_FIT_CHARS = 0x400;
            int lost;
            WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, path, path.Length, null, 0,
                                IntPtr.Zero, out lost);
            return lost == 0;
        }

        internal static string ShortName(string path)
        {
            var room = new StringBuilder(1024);
            return GetShortPathNameW(path, room, (uint)room.Capacity) != 0 ? room.ToString() : null;
        }
    }

    /// <summary>The Lexorn library's one word list: entries in, sorted and
    /// thinned, written as INI word files.</summary>
    public static class WordList
    {
        const string Library = "lexorn";

        // Paths go to the C library's fopen(): the ANSI code page on Windows,
        // UTF-8 on Linux, which is what LPStr gives on each.  A character the
        // code page lacks throws instead of becoming a look-alike ("best
        // fit"), which could name another file.
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, SetLastError = true, EntryPoint = "appendFromFile",
                   BestFitMapping = false, ThrowOnUnmappableChar = true)]
        static extern int NativeAppendFromFile([MarshalAs(UnmanagedType.LPStr)] string path);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, SetLastError = true, EntryPoint = "append")]
        static extern int NativeAppend(byte[] text);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, SetLastError = true, EntryPoint = "clear")]
        static extern int NativeClear();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, SetLastError = true, EntryPoint = "unique")]
        static extern int NativeUnique();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, SetLastError = true, EntryPoint = "sort")]
        static extern int NativeSort();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, SetLastError = true, EntryPoint = "makeLexorn",
                   BestFitMapping = false, ThrowOnUnmappableChar = true)]
        static extern int NativeMakeLexorn([MarshalAs(UnmanagedType.LPStr)] string path, byte[] prefix);

        // The bytes with the NUL the library needs after them; a NUL inside
        // would cut the text short, so it is refused.
        static byte[] Terminated(byte[] bytes, string what)
        {
            if (bytes == null)
                throw new ArgumentNullException(what);
            if (Array.IndexOf(bytes, (byte)0) >= 0)
                throw new ArgumentException(what + " cannot hold a NUL byte", what);
            byte[] terminated = new byte[bytes.Length + 1];
            Buffer.BlockCopy(bytes, 0, terminated, 0, bytes.Length);
            return terminated;
        }

        // A NUL inside a path would name a shorter one.  On Windows a name
        // that the ANSI code page cannot hold goes by its short (8.3) name,
        // or its folder's and its own, where the volume has them.
        static string CheckedPath(string path)
        {
            if (path == null)
                throw new ArgumentNullException("path");
            if (path.IndexOf('\0') >= 0)
                throw new ArgumentException("a path cannot hold a NUL character", "path");
            if (!OnWindows || WindowsNames.FitTheCodePage(path))
                return path;
            string shortName = WindowsNames.ShortName(path);
            if (shortName == null)
            {
                string full = Path.GetFullPath(path);
                string folder = WindowsNames.ShortName(Path.GetDirectoryName(full) ?? "");
                if (folder != null)
                    shortName = Path.Combine(folder, Path.GetFileName(full));
            }
            if (shortName == null || !WindowsNames.FitTheCodePage(shortName))
                throw new ArgumentException("'" + path + "' holds a character that the ANSI code " +
                                            "page lacks and has no short name; a manifest with " +
                                            "activeCodePage UTF-8 makes every name work", "path");
            return shortName;
        }

        static byte[] Encoded(string text, Encoding encoding, string what)
        {
            if (text == null)
                throw new ArgumentNullException(what);
            if (encoding == null)
                throw new ArgumentNullException("encoding");
            return encoding.GetBytes(text);
        }

        static readonly bool OnWindows = Environment.OSVersion.Platform == PlatformID.Win32NT;

        // The reasons a failed call leaves, as Windows codes or errno numbers.
        enum Reason { Other, NotFound, PathNotFound, Denied, NoMemory, Refused, Empty }

        static Reason ReasonOf(int code)
        {
            if (OnWindows)
                switch (code)
                {
                    case 2: return Reason.NotFound;      // ERROR_FILE_NOT_FOUND
                    case 3: return Reason.PathNotFound;  // ERROR_PATH_NOT_FOUND
                    case 5: return Reason.Denied;        // ERROR_ACCESS_DENIED
                    case 8: return Reason.NoMemory;      // ERROR_NOT_ENOUGH_MEMORY
                    case 1131: return Reason.Refused;    // ERROR_POSSIBLE_DEADLOCK
                    case 4306: return Reason.Empty;      // ERROR_EMPTY
                    default: return Reason.Other;
                }
            switch (code)
            {
                case 2: return Reason.NotFound;          // ENOENT
                case 1: case 13: return Reason.Denied;   // EPERM, EACCES
                case 12: return Reason.NoMemory;         // ENOMEM
                case 35: return Reason.Refused;          // EDEADLK
                case 61: return Reason.Empty;            // ENODATA
                default: return Reason.Other;
            }
        }

        // The exception for a failed call on `path` (null: none), from the
        // reason the call left.
        static Exception Failure(string what, string path)
        {
            int code = Marshal.GetLastWin32Error();
            string message = what + (path == null ? "" : " '" + path + "'") + " (error " + code + ")";
            switch (ReasonOf(code))
            {
                case Reason.Refused:
                    return new RefusedException();
                case Reason.Empty:
                    return new IOException("nothing to write to '" + path + "': the word list is empty");
                case Reason.NoMemory:
                    return new OutOfMemoryException(what + ": the library ran out of memory");
                case Reason.Denied:
                    return new UnauthorizedAccessException(message + ": access denied");
                case Reason.PathNotFound:
                    return new DirectoryNotFoundException(message + ": no such folder");
                case Reason.NotFound:
                    string folder = path == null ? null : Path.GetDirectoryName(Path.GetFullPath(path));
                    if (folder != null && !Directory.Exists(folder))
                        return new DirectoryNotFoundException(message + ": no such folder");
                    return new FileNotFoundException(message + ": no such file", path);
                default:
                    return new IOException(message);
            }
        }

        /// <summary>Appends every non-empty line of a word file.</summary>
        /// <exception cref="ArgumentException">The path holds a NUL, or a character
        /// the ANSI code page lacks (Windows).</exception>
        /// <exception cref="FileNotFoundException">There is no such file.</exception>
        /// <exception cref="DirectoryNotFoundException">There is no such folder.</exception>
        /// <exception cref="UnauthorizedAccessException">The file may not be read.</exception>
        /// <exception cref="IOException">The file cannot be read for another
        /// reason (a folder, a read error); the list is then unchanged.</exception>
        /// <exception cref="OutOfMemoryException">The library ran out of memory.</exception>
        /// <exception cref="RefusedException">The library refused the call.</exception>
        public static void AppendFromFile(string path)
        {
            if (NativeAppendFromFile(CheckedPath(path)) != 1)
                throw Failure("cannot read word file", path);
        }

        /// <summary>Appends one entry, byte for byte.</summary>
        /// <exception cref="ArgumentException">The entry holds a NUL byte.</exception>
        /// <exception cref="OutOfMemoryException">The library ran out of memory;
        /// nothing was added.</exception>
        /// <exception cref="RefusedException">The library refused the call.</exception>
        public static void Append(byte[] entry)
        {
            if (NativeAppend(Terminated(entry, "entry")) != 1)
                throw Failure("the word list cannot take another entry", null);
        }

        /// <summary>Appends one entry, the text turned into bytes by
        /// <paramref name="encoding"/>.</summary>
        public static void Append(string entry, Encoding encoding)
        {
            Append(Encoded(entry, encoding, "entry"));
        }

        /// <summary>Removes every entry.</summary>
        /// <exception cref="RefusedException">The library refused the call.</exception>
        public static void Clear()
        {
            if (NativeClear() != 1)
                throw Failure("clear", null);
        }

        /// <summary>Drops entries equal to the one before them.</summary>
        /// <exception cref="RefusedException">The library refused the call.</exception>
        public static void Unique()
        {
            if (NativeUnique() != 1)
                throw Failure("unique", null);
        }

        /// <summary>Puts the entries in byte order.</summary>
        /// <exception cref="RefusedException">The library refused the call.</exception>
        public static void Sort()
        {
            if (NativeSort() != 1)
                throw Failure("sort", null);
        }

        /// <summary>Writes every entry to an INI word file.</summary>
        public static int MakeLexorn(string path)
        {
            return MakeLexorn(path, new byte[0]);
        }

        /// <summary>Writes the entries that begin with <paramref name="prefix"/>
        /// to an INI word file; returns how many, 0 when none begins with it
        /// (no file is touched then).</summary>
        /// <exception cref="IOException">The list is empty, or the file cannot be
        /// written (DirectoryNotFoundException for a missing folder); an old
        /// file stays as it was.</exception>
        /// <exception cref="UnauthorizedAccessException">The file may not be written.</exception>
        /// <exception cref="RefusedException">The library refused the call.</exception>
        public static int MakeLexorn(string path, byte[] prefix)
        {
            int written = NativeMakeLexorn(CheckedPath(path), Terminated(prefix, "prefix"));
            if (written >= 0)
                return written;
            throw Failure("cannot write", path);
        }

        /// <summary>The same, the prefix turned into bytes by
        /// <paramref name="encoding"/>.</summary>
        public static int MakeLexorn(string path, string prefix, Encoding encoding)
        {
            return MakeLexorn(path, Encoded(prefix, encoding, "prefix"));
        }
    }
}
