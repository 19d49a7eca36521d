#include "windows_path.h"

#include "platform/memory.h"

#include <cerrno>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace lexorn::system {

namespace {
// Set once, before any file call, by the program alone.
UINT pathCodePage = CP_ACP;
} // namespace

void takePathsAsUtf8() { pathCodePage = CP_UTF8; }

WidePath::WidePath(const char *path) {
  // UTF-8 that is not UTF-8 fails rather than turning into U+FFFD, which
  // could name another file.  An ANSI code page maps every byte.
  const DWORD flags = pathCodePage == CP_UTF8 ? MB_ERR_INVALID_CHARS : 0;
  const int chars = MultiByteToWideChar(pathCodePage, flags, path, -1, nullptr, 0);
  if (chars <= 0) {
    error_ = EILSEQ;
    return;
  }
  wide_ = static_cast<wchar_t *>(allocateBytes(sizeof(wchar_t) * static_cast<unsigned>(chars)));
  if (wide_ == nullptr)
    error_ = ENOMEM;
  else
    MultiByteToWideChar(pathCodePage, flags, path, -1, wide_, chars);
}

WidePath::~WidePath() { freeBytes(wide_); }

} // namespace lexorn::system
