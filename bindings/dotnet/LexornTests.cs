// Checks the .NET binding against the built library:
//   mcs -out:LexornTests.exe Lexorn.cs LexornTests.cs
//   LD_LIBRARY_PATH=build/lib mono LexornTests.exe SCRATCH_DIR
// Prints one line per failed check and "N passed, M failed".

using System;
using System.Collections.Generic;
using System.IO;
using System.Reflection;
using System.Runtime.InteropServices;
using System.Text;
using Lexorn;

static class LexornTests
{
    static int passed, failed;

    static void Check(bool ok, string what)
    {
        if (ok)
            passed++;
        else
        {
            failed++;
            Console.WriteLine("FAILED: " + what);
        }
    }

    static void Same(byte[] actual, byte[] expected, string what)
    {
        bool same = actual.Length == expected.Length;
        for (int i = 0; same && i < actual.Length; i++)
            same = actual[i] == expected[i];
        Check(same, what + ": got '" + Encoding.GetEncoding(28591).GetString(actual) + "'");
    }

    static bool Throws<T>(Action action) where T : Exception
    {
        try { action(); }
        catch (T) { return true; }
        return false;
    }

    static byte[] Latin1(string text) { return Encoding.GetEncoding(28591).GetBytes(text); }

    // Every native function is cdecl (stdcall, the default, breaks the stack
    // on 32-bit Windows), and those that take a path map no character to a
    // look-alike.
    static void CheckDeclarations()
    {
        int found = 0;
        foreach (MethodInfo method in typeof(WordList).GetMethods(BindingFlags.NonPublic | BindingFlags.Static))
        {
            object[] imports = method.GetCustomAttributes(typeof(DllImportAttribute), false);
            if (imports.Length == 0)
                continue;
            found++;
            DllImportAttribute import = (DllImportAttribute)imports[0];
            Check(import.CallingConvention == CallingConvention.Cdecl, method.Name + " is cdecl");
            foreach (ParameterInfo parameter in method.GetParameters())
                if (parameter.ParameterType == typeof(string))
                    Check(!import.BestFitMapping && import.ThrowOnUnmappableChar,
                          method.Name + " maps no character to a look-alike");
        }
        Check(found == 6, "six native functions, found " + found);
    }

    // Entries of eight bytes, each array followed at once by another object
    // whose first bytes are not zero: without the NUL that the binding puts
    // after each entry, the library would read on into that object.
    static void CheckEntriesEndWhereTheyEnd(string output)
    {
        var kept = new List<byte[]>();
        var expected = new StringBuilder("[word]\r\n");
        WordList.Clear();
        for (int i = 0; i < 64; i++)
        {
            byte[] entry = Latin1("entry" + i.ToString("D3"));
            byte[] after = new byte[8];
            for (int j = 0; j < after.Length; j++)
                after[j] = 0x7E;
            kept.Add(entry);
            kept.Add(after);
            WordList.Append(entry);
            expected.Append(i).Append("=\"entry").Append(i.ToString("D3")).Append("\"\r\n");
        }
        Check(WordList.MakeLexorn(output) == 64, "64 entries of eight bytes");
        Same(File.ReadAllBytes(output), Latin1(expected.ToString()), "entries end where their bytes end");
        GC.KeepAlive(kept);
        WordList.Clear();
    }

    [DllImport("libc", SetLastError = true)]
    static extern int fork();
    [DllImport("libc")]
    static extern void _exit(int status);
    [DllImport("libc")]
    static extern int waitpid(int pid, out int status, int options);
    [DllImport("libc")]
    static extern int mkfifo(string path, int mode);
    [DllImport("libc")]
    static extern int geteuid();

    // Each failure throws the exception its reason calls for.
    static void CheckReasons(string dir)
    {
        string folder = Path.Combine(dir, "dotnet-folder");
        Directory.CreateDirectory(folder);
        // Root writes a file of mode 0444; no user writes this one.
        string readOnly = Path.Combine(dir, "dotnet-read-only.ini");
        File.WriteAllText(readOnly, "old");
        File.SetAttributes(readOnly, FileAttributes.ReadOnly);
        if (geteuid() == 0)
            readOnly = "/sys/kernel/notes";
        WordList.Clear();
        WordList.Append(Latin1("x"));
        var cases = new KeyValuePair<Action, Type>[] {
            new KeyValuePair<Action, Type>(() => WordList.AppendFromFile(Path.Combine(dir, "missing.txt")),
                                           typeof(FileNotFoundException)),
            new KeyValuePair<Action, Type>(() => WordList.AppendFromFile(folder), typeof(IOException)),
            new KeyValuePair<Action, Type>(() => WordList.MakeLexorn(folder), typeof(IOException)),
            new KeyValuePair<Action, Type>(() => WordList.MakeLexorn(Path.Combine(dir, "no", "such.ini")),
                                           typeof(DirectoryNotFoundException)),
            new KeyValuePair<Action, Type>(() => WordList.MakeLexorn(readOnly),
                                           typeof(UnauthorizedAccessException)),
        };
        int i = 0;
        foreach (var c in cases)
        {
            Type thrown = null;
            try { c.Key(); }
            catch (Exception e) { thrown = e.GetType(); }
            Check(thrown == c.Value, "reason " + i++ + ": " + c.Value.Name + ", got " +
                  (thrown == null ? "nothing" : thrown.Name));
        }
        WordList.Clear();
    }

    // A forked child of a process whose call was running has a closed
    // library: every call is refused, not reported as done or as memory.
    static void CheckRefusal(string dir)
    {
        string fifo = Path.Combine(dir, "dotnet-fifo");
        File.Delete(fifo);
        mkfifo(fifo, Convert.ToInt32("600", 8));
        WordList.Clear();
        WordList.Append(Latin1("x"));
        var writer = new System.Threading.Thread(() => WordList.MakeLexorn(fifo));
        writer.Start();
        System.Threading.Thread.Sleep(200);
        // Everything the child runs is compiled before the fork.
        bool refusedHere = false;
        try { throw new RefusedException(); } catch (RefusedException) { refusedHere = true; }
        int child = fork();
        if (child == 0)
        {
            int refused = 0;
            try { WordList.Clear(); } catch (RefusedException) { refused++; }
            try { WordList.Append(Latin1("y")); } catch (RefusedException) { refused++; }
            _exit(refused);
        }
        int status;
        waitpid(child, out status, 0);
        using (var reader = new FileStream(fifo, FileMode.Open, FileAccess.Read))
            reader.CopyTo(Stream.Null); // lets the writer finish
        writer.Join();
        Check(refusedHere && (status >> 8) == 2, "a closed library's calls are refused, status " + status);
        WordList.Clear();
    }

    static int Main(string[] args)
    {
        string dir = args.Length > 0 ? args[0] : Path.GetTempPath();
        string words = Path.Combine(dir, "dotnet-words.txt");
        string output = Path.Combine(dir, "dotnet-out.ini");
        Encoding latin1 = Encoding.GetEncoding(28591);
        File.Delete(output);

        CheckDeclarations();
        CheckEntriesEndWhereTheyEnd(output);
        CheckReasons(dir);
        CheckRefusal(dir);
        Check(Throws<ArgumentException>(() => WordList.AppendFromFile(words + "\0.txt")),
              "a NUL in a word file's path");
        Check(Throws<ArgumentException>(() => WordList.MakeLexorn(output + "\0.ini")),
              "a NUL in an output path");
        File.Delete(output);

        WordList.Clear();
        Check(Throws<IOException>(() => WordList.MakeLexorn(output)), "an empty list gives -1");
        Check(!File.Exists(output), "an empty list touches no file");

        File.WriteAllBytes(words, Latin1("banana\r\napple\n\navocado\n"));
        WordList.AppendFromFile(words);
        WordList.Append(new byte[] { 0xE9, 0x74, 0xE9 });
        WordList.Append("caf\u00e9 \"au\" lait", latin1);
        Check(Throws<IOException>(() => WordList.AppendFromFile(Path.Combine(dir, "missing.txt"))),
              "a missing word file");
        Check(Throws<ArgumentException>(() => WordList.Append(new byte[] { 0x61, 0, 0x62 })),
              "a NUL in an entry is refused");
        Check(Throws<ArgumentNullException>(() => WordList.Append(null)), "a null entry");

        Check(WordList.MakeLexorn(output) == 5, "every entry");
        Same(File.ReadAllBytes(output),
             Latin1("[word]\r\n0=\"banana\"\r\n1=\"apple\"\r\n2=\"avocado\"\r\n3=\"\u00e9t\u00e9\"\r\n" +
                    "4=\"caf\u00e9 \"au\" lait\"\r\n"),
             "the whole file");

        WordList.Sort();
        WordList.Append(Latin1("apple"));
        WordList.Sort();
        WordList.Unique();
        Check(WordList.MakeLexorn(output, Latin1("a")) == 2, "prefix a");
        Same(File.ReadAllBytes(output), Latin1("[word]\r\n0=\"apple\"\r\n1=\"avocado\"\r\n"), "prefix a");
        Check(WordList.MakeLexorn(output, "\u00e9", latin1) == 1, "a high-byte prefix");
        Same(File.ReadAllBytes(output), Latin1("[word]\r\n0=\"\u00e9t\u00e9\"\r\n"), "a high-byte prefix");
        Check(WordList.MakeLexorn(output, Latin1("z")) == 0, "nothing selected gives 0");
        Same(File.ReadAllBytes(output), Latin1("[word]\r\n0=\"\u00e9t\u00e9\"\r\n"), "and touches no file");
        Check(Throws<IOException>(() => WordList.MakeLexorn(Path.Combine(dir, "no", "such.ini"))),
              "a missing folder");
        Check(Throws<IOException>(() => WordList.MakeLexorn(dir)), "a folder");

        WordList.Clear();
        Check(Throws<IOException>(() => WordList.MakeLexorn(output)), "empty again after Clear");
        Console.WriteLine(passed + " passed, " + failed + " failed");
        return failed == 0 ? 0 : 1;
    }
}
