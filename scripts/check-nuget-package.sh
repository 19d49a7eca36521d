#!/usr/bin/env bash
# Checks the NuGet package that scripts/windows-zips.sh made: its layout and
# the modes of its entries; that each native DLL is the stripped Windows DLL
# of its architecture; that both assemblies carry the project's version, the
# .NET Standard one referring to netstandard alone, with their XML
# documentation; and that a .NET Framework project in the packages.config
# style, built with xbuild, gets the DLL of its platform copied beside it by
# the package's targets, and runs against LIBRARY under Mono where it is
# given.
#
#   scripts/check-nuget-package.sh [LIBRARY]
set -euo pipefail
cd "$(dirname "$0")/.."
package=$(ls build/Lexorn.*.nupkg)
version=$(sed -n 's/^version = "\(.*\)"/\1/p' bindings/python/pyproject.toml)
library=${1:+$(realpath "$1")}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 - "$package" "$version" <<'PY'
import sys, zipfile
package = zipfile.ZipFile(sys.argv[1])
names = set(package.namelist())
wanted = {"[Content_Types].xml", "Lexorn.nuspec", "README.md", "build/net45/Lexorn.targets",
          "lib/net45/Lexorn.Net.dll", "lib/net45/Lexorn.Net.xml",
          "lib/netstandard2.0/Lexorn.Net.dll", "lib/netstandard2.0/Lexorn.Net.xml",
          "runtimes/win-x86/native/Lexorn.dll", "runtimes/win-x64/native/Lexorn.dll"}
assert names == wanted, sorted(names ^ wanted)
for entry in package.infolist():
    mode = entry.external_attr >> 16 & 0o777
    assert mode == 0o644, f"{entry.filename} has mode {mode:o}"
nuspec = package.read("Lexorn.nuspec").decode()
for text in ("<id>Lexorn</id>", f"<version>{sys.argv[2]}</version>", "<readme>README.md</readme>"):
    assert text in nuspec, text
for docs in ("lib/net45/Lexorn.Net.xml", "lib/netstandard2.0/Lexorn.Net.xml"):
    assert "M:Lexorn.WordList.AppendFromFile(System.String)" in package.read(docs).decode(), docs
PY
echo "nuget package: its layout, modes, nuspec and documentation"
(cd "$work" && python3 -c "import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall()" "$OLDPWD/$package")
for arch in x86:pei-i386 x64:pei-x86-64; do
  dll="$work/runtimes/win-${arch%%:*}/native/Lexorn.dll"
  objdump -f "$dll" | grep -q "file format ${arch#*:}"
  headers=$(objdump -h -t "$dll")
  if grep -q '\.debug_' <<<"$headers" || ! grep -q 'no symbols' <<<"$headers"; then
    echo "$dll is not stripped" >&2; exit 1
  fi
done
echo "nuget package: both DLLs, stripped"

cat >"$work/Reflect.cs" <<'CS'
using System;
using System.Linq;
using System.Reflection;
class Reflect
{
    // ASSEMBLY VERSION [REFERENCE]: the binding's class and methods, its
    // versions, and the one assembly it refers to where one is named.
    static int Main(string[] args)
    {
        Assembly assembly = Assembly.LoadFrom(args[0]);
        Type type = assembly.GetType("Lexorn.WordList");
        if (type == null)
            return 1;
        foreach (string name in new[] { "AppendFromFile", "Append", "Clear", "Sort", "Unique", "MakeLexorn" })
            if (type.GetMember(name).Length == 0)
                return 2;
        if (assembly.GetName().Version.ToString() != args[1] + ".0")
            return 3;
        var file = (AssemblyFileVersionAttribute)Attribute.GetCustomAttribute(
            assembly, typeof(AssemblyFileVersionAttribute));
        if (file == null || file.Version != args[1] + ".0")
            return 4;
        string[] references = assembly.GetReferencedAssemblies().Select(r => r.Name).ToArray();
        if (args.Length > 2 && !(references.Length == 1 && references[0] == args[2]))
            return 5;
        Console.WriteLine(args[0] + ": " + assembly.GetName().Version + ", refers to " +
                          string.Join(", ", references));
        return 0;
    }
}
CS
mcs -out:"$work/Reflect.exe" "$work/Reflect.cs"
mono "$work/Reflect.exe" "$work/lib/net45/Lexorn.Net.dll" "$version"
mono "$work/Reflect.exe" "$work/lib/netstandard2.0/Lexorn.Net.dll" "$version" netstandard
echo "nuget package: both assemblies carry version $version"

# A .NET Framework host as Visual Studio lays one out with packages.config:
# the package unpacked in packages/, the assembly referenced by its path,
# and the package's targets imported by the project.
host="$work/host"
mkdir -p "$host/packages/Lexorn.$version" "$host/Host"
mv "$work/lib" "$work/build" "$work/runtimes" "$host/packages/Lexorn.$version/"
cat >"$host/Host/Program.cs" <<'CS'
class Program
{
    static int Main(string[] args)
    {
        Lexorn.WordList.Append(new byte[] { 0x6B, 0x69, 0x77, 0x69 });
        return Lexorn.WordList.MakeLexorn(args[0]) == 1 ? 0 : 1;
    }
}
CS
cat >"$host/Host/Host.csproj" <<XML
<?xml version="1.0" encoding="utf-8"?>
<Project ToolsVersion="4.0" DefaultTargets="Build" xmlns="http://schemas.microsoft.com/developer/msbuild/2003">
  <PropertyGroup>
    <OutputType>Exe</OutputType>
    <AssemblyName>Host</AssemblyName>
    <TargetFrameworkVersion>v4.5</TargetFrameworkVersion>
    <OutputPath>bin</OutputPath>
  </PropertyGroup>
  <ItemGroup>
    <Reference Include="System" />
    <Reference Include="Lexorn.Net">
      <HintPath>..\packages\Lexorn.$version\lib\net45\Lexorn.Net.dll</HintPath>
    </Reference>
    <Compile Include="Program.cs" />
  </ItemGroup>
  <Import Project="\$(MSBuildToolsPath)\Microsoft.CSharp.targets" />
  <Import Project="..\packages\Lexorn.$version\build\net45\Lexorn.targets" />
</Project>
XML
for platform in x86:pei-i386 x64:pei-x86-64; do
  rm -rf "$host/Host/bin" "$host/Host/obj"
  (cd "$host/Host" && xbuild /nologo /verbosity:quiet /p:PlatformTarget="${platform%%:*}" Host.csproj \
    >"$work/xbuild.log" 2>&1) || { cat "$work/xbuild.log" >&2; exit 1; }
  [ -f "$host/Host/bin/Lexorn.dll" ] ||
    { echo "the ${platform%%:*} host got no Lexorn.dll from the targets" >&2; exit 1; }
  objdump -f "$host/Host/bin/Lexorn.dll" | grep -q "file format ${platform#*:}" ||
    { echo "the ${platform%%:*} host got the other platform's Lexorn.dll" >&2; exit 1; }
done
if [ -n "$library" ]; then
  LD_LIBRARY_PATH=$(dirname "$library") mono "$host/Host/bin/Host.exe" "$work/host.ini"
  grep -q kiwi "$work/host.ini"
fi
echo "check passed: nuget package: $package, and a packages.config host gets its DLL"
