// The exported C functions: check the arguments, call the C++ that does the
// work under the one process-wide lock, and turn every outcome into the
// documented result code.  Nothing is allowed to throw across this boundary.

#include "lexorn.h"

#include "iniexport/ini_word_file_writer.h"
#include "platform/call_lock.h"
#include "platform/caller_reason.h"
#include "word_list_instance.h"
#include "wordlist/word_list.h"
#include "wordlist/wordfile/word_file_loader.h"

#include <cerrno>
#include <cstring>
#include <new>
#if defined(__GLIBC__)
#include <cxxabi.h>
#endif

namespace {

// A failure with its reason, which the host finds in errno afterwards.  The
// release of the lock after it touches errno only where it fails itself.
std::int32_t failed(std::int32_t failure, lexorn::SystemError error) {
  lexorn::tellCallerWhy(error);
  return failure;
}

// Runs `work` alone among the calls of every thread; whatever it throws
// becomes `failure`, and the lock is released either way.  After the
// library's teardown, for a call made from inside another on the same
// thread, and for one made by a thread inside fork(), it gives `failure` at
// once: waiting could never end.
//
// A thread cancelled inside a call unwinds through here: the unwind is not
// an error to report but the thread's end, and must go on, with the lock
// released and the list whole on the way.
template <typename Work> std::int32_t guarded(std::int32_t failure, Work work) {
  const lexorn::CallLock::Call call;
  if (!call)
    return failed(failure, EDEADLK);
  try {
    return work();
#if defined(__GLIBC__)
  } catch (abi::__forced_unwind &) {
    throw;
#endif
  } catch (const std::bad_alloc &) {
    return failed(failure, ENOMEM);
  } catch (...) {
    return failed(failure, EIO);
  }
}

// A failure's own reason, or the one its kind stands for where the system
// gave none.
lexorn::SystemError reasonOf(lexorn::SystemError error, int otherwise) {
  return error.number != 0 ? error : lexorn::SystemError(otherwise);
}

} // namespace

extern "C" {

LEXORN_API int32_t LEXORN_CALL appendFromFile(const char *path) {
  if (path == nullptr)
    return failed(0, EINVAL);
  return guarded(0, [&] {
    const lexorn::LoadResult result = lexorn::loadWordFile(lexorn::wordList(), path);
    if (result == lexorn::LoadResult::loaded)
      return 1;
    return failed(0,
                  reasonOf(result.error, result == lexorn::LoadResult::outOfMemory ? ENOMEM : EIO));
  });
}

LEXORN_API int32_t LEXORN_CALL append(const char *text) {
  if (text == nullptr)
    return failed(0, EINVAL);
  return guarded(0, [&] {
    return lexorn::wordList().append(text, std::strlen(text)) ? 1 : failed(0, ENOMEM);
  });
}

LEXORN_API int32_t LEXORN_CALL clear(void) {
  return guarded(0, [] {
    lexorn::wordList().clear();
    return 1;
  });
}

LEXORN_API int32_t LEXORN_CALL unique(void) {
  return guarded(0, [] {
    lexorn::wordList().unique();
    return 1;
  });
}

LEXORN_API int32_t LEXORN_CALL sort(void) {
  return guarded(0, [] {
    lexorn::wordList().sort();
    return 1;
  });
}

LEXORN_API int32_t LEXORN_CALL makeLexorn(const char *path, const char *prefix) {
  if (path == nullptr)
    return failed(-1, EINVAL);
  if (prefix == nullptr)
    prefix = "";
  return guarded(-1, [&] {
    using lexorn::ExportResult;
    const ExportResult result =
        lexorn::writeIniWordFile(lexorn::wordList(), path, prefix, std::strlen(prefix));
    switch (result.kind) {
    case ExportResult::written:
      return static_cast<std::int32_t>(result.count);
    case ExportResult::nothingSelected:
      return 0;
    case ExportResult::emptyList:
      return failed(-1, ENODATA);
    case ExportResult::outOfMemory:
      return failed(-1, reasonOf(result.error, ENOMEM));
    case ExportResult::tooLarge:
      return failed(-1, reasonOf(result.error, EOVERFLOW));
    default:
      return failed(-1, reasonOf(result.error, EIO));
    }
  });
}

} // extern "C"

// Every function is exported a second time under its name with one leading
// underscore.  On ELF the second name is an alias of the first, defined here
// beside it: one function, one address.  The C++ identifiers are private; the
// asm labels give the exported names, which C and C++ reserve and so cannot
// be declared directly.  Windows gets the aliases from the module definition.
#if defined(__ELF__) && !defined(LEXORN_STATIC)

#define LEXORN_UNDERSCORE_ALIAS(name, params)                                                      \
  LEXORN_API int32_t LEXORN_CALL underscore_##name params __asm__("_" #name)                       \
      __attribute__((alias(#name)))

extern "C" {
LEXORN_UNDERSCORE_ALIAS(appendFromFile, (const char *path));
LEXORN_UNDERSCORE_ALIAS(append, (const char *text));
LEXORN_UNDERSCORE_ALIAS(clear, (void));
LEXORN_UNDERSCORE_ALIAS(unique, (void));
LEXORN_UNDERSCORE_ALIAS(sort, (void));
LEXORN_UNDERSCORE_ALIAS(makeLexorn, (const char *path, const char *prefix));
}

#endif
