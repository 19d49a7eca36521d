"""Packs the .NET binding as a NuGet package: the binding's assembly for
.NET Framework 4.5 and for .NET Standard 2.0, each with its XML
documentation; Lexorn.dll for 32-bit and 64-bit Windows as the native
runtimes, where .NET loads them from (runtimes/win-x86/native,
runtimes/win-x64/native); build/net45/Lexorn.targets, which copies the DLL
for .NET Framework projects that use packages.config and so get no
runtimes/; and the package's README.  A .nupkg is a ZIP with a .nuspec and
the Open Packaging Conventions' content types; nothing else is needed to
pack it.

    python3 scripts/nuget/nuget_package.py VERSION NET45_DLL NETSTANDARD_DLL \\
        DLL_X86 DLL_X64 OUT.nupkg

Each assembly's .xml lies beside it.
"""

import os
import sys
import zipfile

NUSPEC = """<?xml version="1.0" encoding="utf-8"?>
<package xmlns="http://schemas.microsoft.com/packaging/2013/05/nuspec.xsd">
  <metadata>
    <id>Lexorn</id>
    <version>{version}</version>
    <authors>Lexorn developers</authors>
    <license type="expression">MIT</license>
    <readme>README.md</readme>
    <description>Build INI word databases from word lists: the Lexorn library (Lexorn.dll, 32-bit and 64-bit Windows) and its .NET binding, Lexorn.WordList.</description>
    <tags>ini word-list native</tags>
    <dependencies>
      <group targetFramework=".NETFramework4.5" />
      <group targetFramework=".NETStandard2.0" />
    </dependencies>
  </metadata>
</package>
"""

CONTENT_TYPES = """<?xml version="1.0" encoding="utf-8"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">
  <Default Extension="nuspec" ContentType="application/octet" />
  <Default Extension="dll" ContentType="application/octet" />
  <Default Extension="xml" ContentType="application/octet" />
  <Default Extension="targets" ContentType="application/octet" />
  <Default Extension="md" ContentType="application/octet" />
</Types>
"""

HERE = os.path.dirname(os.path.abspath(__file__))


def main(argv):
    if len(argv) != 7:
        print(__doc__, file=sys.stderr)
        return 2
    version, net45, netstandard, x86, x64, out = argv[1:]
    entries = [(net45, "lib/net45/Lexorn.Net.dll"),
               (os.path.splitext(net45)[0] + ".xml", "lib/net45/Lexorn.Net.xml"),
               (netstandard, "lib/netstandard2.0/Lexorn.Net.dll"),
               (os.path.splitext(netstandard)[0] + ".xml", "lib/netstandard2.0/Lexorn.Net.xml"),
               (x86, "runtimes/win-x86/native/Lexorn.dll"),
               (x64, "runtimes/win-x64/native/Lexorn.dll"),
               (os.path.join(HERE, "Lexorn.targets"), "build/net45/Lexorn.targets"),
               (os.path.join(HERE, "README.md"), "README.md")]
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as package:
        def add(name, data):
            # Readable by all, as the files of any other package: a file's
            # own mode (0600 for a fresh temporary copy) says nothing here.
            entry = zipfile.ZipInfo(name, date_time=(2000, 1, 1, 0, 0, 0))
            entry.external_attr = 0o100644 << 16
            entry.compress_type = zipfile.ZIP_DEFLATED
            package.writestr(entry, data)

        add("[Content_Types].xml", CONTENT_TYPES)
        add("Lexorn.nuspec", NUSPEC.format(version=version))
        for source, name in entries:
            with open(source, "rb") as f:
                add(name, f.read())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
