#!/usr/bin/env bash
# Checks the NuGet package that scripts/windows-zips.sh made: its layout,
# that each native DLL is the Windows DLL of its architecture, and that the
# assembly holds the binding's class with its methods, read by reflection
# under Mono.
set -euo pipefail
cd "$(dirname "$0")/.."
package=$(ls build/Lexorn.*.nupkg)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$package" <<'PY'
import sys, zipfile
names = set(zipfile.ZipFile(sys.argv[1]).namelist())
wanted = {"[Content_Types].xml", "Lexorn.nuspec", "lib/net45/Lexorn.Net.dll",
          "runtimes/win-x86/native/Lexorn.dll", "runtimes/win-x64/native/Lexorn.dll"}
assert names == wanted, sorted(names ^ wanted)
nuspec = zipfile.ZipFile(sys.argv[1]).read("Lexorn.nuspec").decode()
assert "<id>Lexorn</id>" in nuspec and "<version>" in nuspec, nuspec
PY
(cd "$work" && python3 -c "import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall()" "$OLDPWD/$package")
objdump -f "$work/runtimes/win-x86/native/Lexorn.dll" | grep -q "file format pei-i386"
objdump -f "$work/runtimes/win-x64/native/Lexorn.dll" | grep -q "file format pei-x86-64"
cat >"$work/Reflect.cs" <<'CS'
using System;
using System.Reflection;
class Reflect
{
    static int Main(string[] args)
    {
        Type type = Assembly.LoadFrom(args[0]).GetType("Lexorn.WordList");
        if (type == null)
            return 1;
        foreach (string name in new[] { "AppendFromFile", "Append", "Clear", "Sort", "Unique", "MakeLexorn" })
            if (type.GetMethod(name, new Type[0]) == null && type.GetMember(name).Length == 0)
                return 2;
        Console.WriteLine("Lexorn.WordList: " + type.GetMethods().Length + " methods");
        return 0;
    }
}
CS
mcs -out:"$work/Reflect.exe" "$work/Reflect.cs"
mono "$work/Reflect.exe" "$work/lib/net45/Lexorn.Net.dll"
echo "check passed: nuget package: $package holds the binding and both DLLs"
