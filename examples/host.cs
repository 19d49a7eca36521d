// A .NET host: a word database built through the C# binding.
//
//   mcs host.cs ../bindings/dotnet/Lexorn.cs && mono host.exe WORDFILE OUTDIR
//
// writes OUTDIR/words.ini with every distinct entry in byte order and
// OUTDIR/words-a.ini with those that begin with "a".
using System;
using System.IO;
using System.Text;

class Host
{
    static int Main(string[] args)
    {
        if (args.Length != 2)
        {
            Console.Error.WriteLine("usage: host WORDFILE OUTDIR");
            return 2;
        }
        Lexorn.WordList.AppendFromFile(args[0]);
        Lexorn.WordList.Append("zucchini", Encoding.ASCII);
        Lexorn.WordList.Sort();
        Lexorn.WordList.Unique();
        Console.WriteLine(Lexorn.WordList.MakeLexorn(Path.Combine(args[1], "words.ini")) + " entries");
        Console.WriteLine(Lexorn.WordList.MakeLexorn(Path.Combine(args[1], "words-a.ini"), "a",
                                                     Encoding.ASCII) + " begin with a");
        return 0;
    }
}
