#!/usr/bin/env bash
# Builds the two Windows ZIPs, build/Lexorn-VERSION-win32.zip and
# build/Lexorn-VERSION-win64.zip: the library, the program and what the
# packages hold, cross-built with mingw-w64, without the tests; and, where
# Mono's mcs is found, the NuGet package build/Lexorn.VERSION.nupkg with the
# .NET binding and both DLLs.  Installs the cross compilers first where they
# are missing (which needs root).
set -euo pipefail
cd "$(dirname "$0")/.."

# llvm-dlltool makes lib/Lexorn.lib, the import library for MSVC's linker.
for tool in i686-w64-mingw32-g++-posix x86_64-w64-mingw32-g++-posix llvm-dlltool; do
  if ! command -v "$tool" >/dev/null 2>&1 && ! command -v "$tool-14" >/dev/null 2>&1; then
    bash scripts/install-dependencies.sh --windows
    break
  fi
done

jobs=$(nproc 2>/dev/null || echo 2)
for arch in x86 x64; do
  dir=build/zip-$arch
  cmake --preset "windows-$arch" -B "$dir" -DLEXORN_BUILD_TESTS=OFF \
    -DLEXORN_BUILD_BENCHMARKS=OFF -DLEXORN_BUILD_EXAMPLES=OFF
  cmake --build "$dir" -j "$jobs"
  rm -f "$dir"/Lexorn-*-win*.zip
  (cd "$dir" && cpack -G ZIP >/dev/null)
  if ! unzip -l "$dir"/Lexorn-*-win*.zip | grep -q '/lib/Lexorn\.lib$'; then
    echo "error: the $arch ZIP has no lib/Lexorn.lib: llvm-dlltool was not found" \
      "(apt-get install llvm)" >&2
    exit 1
  fi
  cp "$dir"/Lexorn-*-win*.zip build/
done
ls build/Lexorn-*-win*.zip

version=$(sed -n 's/^version = "\(.*\)"/\1/p' bindings/python/pyproject.toml)
if command -v mcs >/dev/null 2>&1; then
  # The binding for .NET Framework 4.5, with its versions and documentation,
  # then the same retargeted to .NET Standard 2.0; the DLLs as the ZIPs hold
  # them, stripped.
  out=build/nuget
  rm -rf "$out"
  mkdir -p "$out/net45" "$out/netstandard2.0" "$out/native/x86" "$out/native/x64"
  for framework in net45 netstandard2.0; do
    case $framework in
      net45) name=".NETFramework,Version=v4.5" ;;
      *) name=".NETStandard,Version=v2.0" ;;
    esac
    cat >"$out/$framework/AssemblyInfo.cs" <<CS
using System.Reflection;
[assembly: AssemblyTitle("Lexorn for .NET")]
[assembly: AssemblyProduct("Lexorn")]
[assembly: AssemblyVersion("$version.0")]
[assembly: AssemblyFileVersion("$version.0")]
[assembly: AssemblyInformationalVersion("$version")]
[assembly: System.Runtime.Versioning.TargetFramework("$name")]
CS
    mcs -warnaserror -target:library -doc:"$out/$framework/Lexorn.Net.xml" \
      -out:"$out/$framework/Lexorn.Net.dll" bindings/dotnet/Lexorn.cs "$out/$framework/AssemblyInfo.cs"
  done
  cecil=$(ls /usr/lib/mono/gac/Mono.Cecil/0.11*/Mono.Cecil.dll | head -n 1)
  mcs -warnaserror -r:"$cecil" -out:"$out/Retarget.exe" scripts/nuget/Retarget.cs
  mono "$out/Retarget.exe" "$out/netstandard2.0/Lexorn.Net.dll" "$out/netstandard2.0/retargeted.dll"
  mv "$out/netstandard2.0/retargeted.dll" "$out/netstandard2.0/Lexorn.Net.dll"
  i686-w64-mingw32-strip -o "$out/native/x86/Lexorn.dll" build/zip-x86/bin/Lexorn.dll
  x86_64-w64-mingw32-strip -o "$out/native/x64/Lexorn.dll" build/zip-x64/bin/Lexorn.dll
  python3 scripts/nuget/nuget_package.py "$version" "$out/net45/Lexorn.Net.dll" \
    "$out/netstandard2.0/Lexorn.Net.dll" "$out/native/x86/Lexorn.dll" "$out/native/x64/Lexorn.dll" \
    "build/Lexorn.$version.nupkg"
  ls "build/Lexorn.$version.nupkg"
else
  echo "no NuGet package: it needs Mono's mcs (apt-get install mono-mcs)"
fi
