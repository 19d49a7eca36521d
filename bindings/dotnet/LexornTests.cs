// Checks the .NET binding against the built library:
//   mcs -out:LexornTests.exe Lexorn.cs LexornTests.cs
//   LD_LIBRARY_PATH=build/lib mono LexornTests.exe SCRATCH_DIR
// Prints one line per failed check and "N passed, M failed".

using System;
using System.IO;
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

    static int Main(string[] args)
    {
        string dir = args.Length > 0 ? args[0] : Path.GetTempPath();
        string words = Path.Combine(dir, "dotnet-words.txt");
        string output = Path.Combine(dir, "dotnet-out.ini");
        Encoding latin1 = Encoding.GetEncoding(28591);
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
