#pragma once

// Paths reach the Windows file code as bytes: in the ANSI code page from the
// exported functions, which is how their callers pass them, and in UTF-8
// from the program, which takes its arguments as Unicode.  Every system call
// is given the wide form made here, so a name is never narrowed on its way.

#include <cwchar>

namespace lexorn::system {

// From now on this process hands the file code UTF-8 paths.  Called once,
// before any file is opened; the library never calls it.
void takePathsAsUtf8();

// The wide form of a path, held for as long as the object lives.
class WidePath {
public:
  explicit WidePath(const char *path);
  ~WidePath();
  WidePath(const WidePath &) = delete;
  WidePath &operator=(const WidePath &) = delete;

  // Null when the path could not be converted; error() then says why:
  // ENOMEM, or EILSEQ for bytes that are no text in the paths' code page.
  const wchar_t *get() const { return wide_; }
  int error() const { return error_; }

private:
  wchar_t *wide_ = nullptr;
  int error_ = 0;
};

} // namespace lexorn::system
