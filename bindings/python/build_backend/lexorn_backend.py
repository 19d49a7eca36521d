"""The build backend of the lexorn package: a wheel of the lexorn package
(its module and py.typed), and of the Lexorn library where one lies in the
package's folder (liblexorn.so, Lexorn.dll), which the module then finds
first.  It needs nothing beyond the standard library,
so that installing needs no network.
"""

import base64
import hashlib
import os
import re
import sysconfig
import zipfile

_HERE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
_LIBRARIES = ("liblexorn.so", "liblexorn.so.1", "Lexorn.dll", "liblexorn.dylib")


def _version():
    with open(os.path.join(_HERE, "pyproject.toml"), encoding="utf-8") as f:
        return re.search(r'^version = "([^"]+)"', f.read(), re.M).group(1)


_PACKAGE = ["lexorn/__init__.py", "lexorn/py.typed"]


def _files():
    files = list(_PACKAGE)
    files += [f"lexorn/{name}" for name in _LIBRARIES
              if os.path.isfile(os.path.join(_HERE, "lexorn", name))]
    return files


def _record_line(name, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{name},sha256={digest},{len(data)}"


def _metadata():
    # The text for whoever installed the package, not the source folder's
    # README, which tells how to build it.
    with open(os.path.join(_HERE, "DESCRIPTION.md"), encoding="utf-8") as f:
        readme = f.read()
    return (f"Metadata-Version: 2.1\nName: lexorn\nVersion: {_version()}\n"
            "Summary: Build INI word files from word lists through the Lexorn library\n"
            "License: MIT\nRequires-Python: >=3.8\n"
            f"Description-Content-Type: text/markdown\n\n{readme}")


# The glibc of the oldest manylinux policy that holds each version of the
# C++ runtime's symbols, and of GCC's own runtime: a library that needs a
# newer one than its C library alone runs only where that glibc is.
_CXX_RUNTIMES = {"GLIBCXX": [((3, 4, 19), 17), ((3, 4, 22), 24), ((3, 4, 24), 27),
                             ((3, 4, 25), 28), ((3, 4, 28), 31), ((3, 4, 29), 34),
                             ((3, 4, 30), 35)],
                 "CXXABI": [((1, 3, 7), 17), ((1, 3, 10), 24), ((1, 3, 11), 28),
                            ((1, 3, 12), 31), ((1, 3, 13), 34)],
                 "GCC": [((4, 8, 0), 17), ((6, 0, 0), 24), ((7, 0, 0), 28), ((9, 0, 0), 31),
                         ((11, 0, 0), 34), ((12, 0, 0), 35)]}
# What a manylinux wheel may need from the system, and nothing else.
_MANYLINUX_LIBRARIES = {"libc.so.6", "libm.so.6", "libdl.so.2", "librt.so.1", "libpthread.so.0",
                        "libgcc_s.so.1", "libstdc++.so.6", "ld-linux-x86-64.so.2",
                        "ld-linux.so.2", "ld-linux-aarch64.so.1"}


def _manylinux_tag(library, platform):
    """manylinux_2_X_ARCH for a Linux library that needs only what that
    policy allows (X: the newest glibc its symbols need), read with
    binutils' readelf; the plain platform where it cannot be told."""
    import subprocess
    try:
        dynamic = subprocess.run(["readelf", "-dW", library], capture_output=True, text=True,
                                 check=True).stdout
        versions = subprocess.run(["readelf", "-VW", library], capture_output=True, text=True,
                                  check=True).stdout
    except (OSError, subprocess.CalledProcessError):
        return platform
    needed = set(re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", dynamic))
    if not needed <= _MANYLINUX_LIBRARIES:
        return platform
    glibc = 17
    for name, number in set(re.findall(r"Name: (GLIBCXX|CXXABI|GCC|GLIBC)_([0-9.]+)", versions)):
        version = tuple(int(part) for part in number.split("."))
        if name == "GLIBC":
            glibc = max(glibc, version[1] if len(version) > 1 and version[0] == 2 else 99)
            continue
        for newest, policy in _CXX_RUNTIMES[name]:
            if version <= newest:
                glibc = max(glibc, policy)
                break
        else:
            return platform
    return re.sub(r"^linux", f"manylinux_2_{glibc}", platform)


def _wheel(directory, editable=False, platform=None, library=None):
    """The wheel, in `directory`; `platform` and `library` make one for
    another platform, with that platform's library (a Windows wheel with
    Lexorn.dll, made where the DLL is cross-built)."""
    version = _version()
    # With the library inside, the wheel is for this platform only; the
    # module alone runs anywhere.
    packed = library is not None or (not editable and len(_files()) > len(_PACKAGE))
    platform = platform or sysconfig.get_platform().replace("-", "_").replace(".", "_")
    inside = [os.path.join(_HERE, file) for file in _files()[len(_PACKAGE):]]
    if packed and library is None and platform.startswith("linux") and inside:
        platform = _manylinux_tag(inside[0], platform)
    tag = "py3-none-" + (platform if packed else "any")
    name = f"lexorn-{version}-{tag}.whl"
    info = f"lexorn-{version}.dist-info"
    record = []
    with zipfile.ZipFile(os.path.join(directory, name), "w", zipfile.ZIP_DEFLATED) as wheel:
        def add(arcname, data):
            wheel.writestr(arcname, data)
            record.append(_record_line(arcname, data))

        if editable:
            add("lexorn.pth", (_HERE + "\n").encode())
        else:
            for file in _PACKAGE if library else _files():
                with open(os.path.join(_HERE, file), "rb") as f:
                    add(file, f.read())
            if library:
                with open(library, "rb") as f:
                    add("lexorn/" + os.path.basename(library), f.read())
        add(f"{info}/METADATA", _metadata().encode())
        add(f"{info}/WHEEL",
            f"Wheel-Version: 1.0\nGenerator: lexorn_backend\n"
            f"Root-Is-Purelib: {'false' if packed else 'true'}\nTag: {tag}\n"
            .encode())
        record.append(f"{info}/RECORD,,")
        wheel.writestr(f"{info}/RECORD", "\n".join(record) + "\n")
    return name


def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_editable(config_settings=None):
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    return _wheel(wheel_directory)


def build_editable(wheel_directory, config_settings=None, metadata_directory=None):
    return _wheel(wheel_directory, editable=True)


def build_sdist(sdist_directory, config_settings=None):
    import tarfile
    version = _version()
    name = f"lexorn-{version}.tar.gz"
    with tarfile.open(os.path.join(sdist_directory, name), "w:gz") as sdist:
        for file in ["pyproject.toml", "README.md", "DESCRIPTION.md", *_PACKAGE, "test_lexorn.py",
                     "build_backend/lexorn_backend.py"]:
            sdist.add(os.path.join(_HERE, file), f"lexorn-{version}/{file}")
        info = _metadata().encode()
        import io
        entry = tarfile.TarInfo(f"lexorn-{version}/PKG-INFO")
        entry.size = len(info)
        sdist.addfile(entry, io.BytesIO(info))
    return name


if __name__ == "__main__":
    # python3 lexorn_backend.py OUTDIR PLATFORM LIBRARY: a wheel for PLATFORM
    # (win32, win_amd64) holding LIBRARY, for the Windows ZIPs.
    import sys
    print(_wheel(sys.argv[1], platform=sys.argv[2], library=sys.argv[3]))
