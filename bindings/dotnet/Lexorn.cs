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
// the meaning the library gives the code.

using System;
using System.IO;
using System.Runtime.InteropServices;
using System.Text;

namespace Lexorn
{
    public static class WordList
    {
        const string Library = "lexorn";

        // Paths go to the C library's fopen(): the ANSI code page on Windows,
        // UTF-8 on Linux, which is what LPStr gives on each.  A character the
        // code page lacks throws instead of becoming a look-alike ("best
        // fit"), which could name another file.
        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, EntryPoint = "appendFromFile",
                   BestFitMapping = false, ThrowOnUnmappableChar = true)]
        static extern int NativeAppendFromFile([MarshalAs(UnmanagedType.LPStr)] string path);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, EntryPoint = "append")]
        static extern int NativeAppend(byte[] text);

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, EntryPoint = "clear")]
        static extern int NativeClear();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, EntryPoint = "unique")]
        static extern int NativeUnique();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, EntryPoint = "sort")]
        static extern int NativeSort();

        [DllImport(Library, CallingConvention = CallingConvention.Cdecl, EntryPoint = "makeLexorn",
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

        // A NUL inside a path would name a shorter one.
        static string CheckedPath(string path)
        {
            if (path == null)
                throw new ArgumentNullException("path");
            if (path.IndexOf('\0') >= 0)
                throw new ArgumentException("a path cannot hold a NUL character", "path");
            return path;
        }

        static byte[] Encoded(string text, Encoding encoding, string what)
        {
            if (text == null)
                throw new ArgumentNullException(what);
            if (encoding == null)
                throw new ArgumentNullException("encoding");
            return encoding.GetBytes(text);
        }

        /// <summary>Appends every non-empty line of a word file.</summary>
        /// <exception cref="ArgumentException">The path holds a NUL, or a character
        /// the ANSI code page lacks (Windows).</exception>
        /// <exception cref="IOException">The file cannot be opened or read, or
        /// memory ran out; the list is then unchanged.</exception>
        public static void AppendFromFile(string path)
        {
            if (NativeAppendFromFile(CheckedPath(path)) != 1)
                throw new IOException("cannot read word file '" + path + "'");
        }

        /// <summary>Appends one entry, byte for byte.</summary>
        /// <exception cref="ArgumentException">The entry holds a NUL byte.</exception>
        /// <exception cref="OutOfMemoryException">The library ran out of memory;
        /// nothing was added.</exception>
        public static void Append(byte[] entry)
        {
            if (NativeAppend(Terminated(entry, "entry")) != 1)
                throw new OutOfMemoryException("the word list cannot take another entry");
        }

        /// <summary>Appends one entry, the text turned into bytes by
        /// <paramref name="encoding"/>.</summary>
        public static void Append(string entry, Encoding encoding)
        {
            Append(Encoded(entry, encoding, "entry"));
        }

        /// <summary>Removes every entry.</summary>
        public static void Clear() { NativeClear(); }

        /// <summary>Drops entries equal to the one before them.</summary>
        public static void Unique() { NativeUnique(); }

        /// <summary>Puts the entries in byte order.</summary>
        public static void Sort() { NativeSort(); }

        /// <summary>Writes every entry to an INI word file.</summary>
        public static int MakeLexorn(string path)
        {
            return MakeLexorn(path, new byte[0]);
        }

        /// <summary>Writes the entries that begin with <paramref name="prefix"/>
        /// to an INI word file; returns how many, 0 when none begins with it
        /// (no file is touched then).</summary>
        /// <exception cref="IOException">The list is empty, or the file cannot be
        /// written; an old file stays as it was.</exception>
        public static int MakeLexorn(string path, byte[] prefix)
        {
            int written = NativeMakeLexorn(CheckedPath(path), Terminated(prefix, "prefix"));
            if (written < 0)
                throw new IOException("cannot write '" + path +
                                      "': the word list is empty, or the file cannot be written");
            return written;
        }

        /// <summary>The same, the prefix turned into bytes by
        /// <paramref name="encoding"/>.</summary>
        public static int MakeLexorn(string path, string prefix, Encoding encoding)
        {
            return MakeLexorn(path, Encoded(prefix, encoding, "prefix"));
        }
    }
}
