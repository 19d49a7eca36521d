"""Packs the .NET binding as a NuGet package: the assembly built from
bindings/dotnet/Lexorn.cs, and Lexorn.dll for 32-bit and 64-bit Windows as
the native runtimes, where .NET loads them from (runtimes/win-x86/native,
runtimes/win-x64/native).  A .nupkg is a ZIP with a .nuspec and the Open
Packaging Conventions' content types; nothing else is needed to pack it.

    python3 scripts/nuget_package.py VERSION ASSEMBLY DLL_X86 DLL_X64 OUT.nupkg
"""

import sys
import zipfile

NUSPEC = """<?xml version="1.0" encoding="utf-8"?>
<package xmlns="http://schemas.microsoft.com/packaging/2013/05/nuspec.xsd">
  <metadata>
    <id>Lexorn</id>
    <version>{version}</version>
    <authors>Lexorn developers</authors>
    <license type="expression">MIT</license>
    <description>Build INI word databases from word lists: the Lexorn library (Lexorn.dll, 32-bit and 64-bit Windows) and its .NET binding, Lexorn.WordList.</description>
    <tags>ini word-list native</tags>
  </metadata>
</package>
"""

CONTENT_TYPES = """<?xml version="1.0" encoding="utf-8"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">
  <Default Extension="nuspec" ContentType="application/octet" />
  <Default Extension="dll" ContentType="application/octet" />
</Types>
"""


def main(argv):
    if len(argv) != 6:
        print(__doc__, file=sys.stderr)
        return 2
    version, assembly, x86, x64, out = argv[1:]
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as package:
        package.writestr("[Content_Types].xml", CONTENT_TYPES)
        package.writestr("Lexorn.nuspec", NUSPEC.format(version=version))
        # mcs builds against the .NET Framework 4.x profile.
        package.write(assembly, "lib/net45/Lexorn.Net.dll")
        package.write(x86, "runtimes/win-x86/native/Lexorn.dll")
        package.write(x64, "runtimes/win-x64/native/Lexorn.dll")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
