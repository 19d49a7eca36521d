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
    with open(os.path.join(_HERE, "README.md"), encoding="utf-8") as f:
        readme = f.read()
    return (f"Metadata-Version: 2.1\nName: lexorn\nVersion: {_version()}\n"
            "Summary: Build INI word files from word lists through the Lexorn library\n"
            "License: MIT\nRequires-Python: >=3.8\n"
            f"Description-Content-Type: text/markdown\n\n{readme}")


def _wheel(directory, editable=False, platform=None, library=None):
    """The wheel, in `directory`; `platform` and `library` make one for
    another platform, with that platform's library (a Windows wheel with
    Lexorn.dll, made where the DLL is cross-built)."""
    version = _version()
    # With the library inside, the wheel is for this platform only; the
    # module alone runs anywhere.
    packed = library is not None or (not editable and len(_files()) > len(_PACKAGE))
    platform = platform or sysconfig.get_platform().replace("-", "_").replace(".", "_")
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
        for file in ["pyproject.toml", "README.md", *_PACKAGE, "test_lexorn.py",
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
