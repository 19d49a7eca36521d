#pragma once

// The built library as a host reaches it: loaded with dlopen or LoadLibraryA,
// each of its six functions looked up by name under both of its names, which
// must lead to one function.  Nothing is unloaded unless the test says so.

#include "lexorn_calls.h"

#include <gtest/gtest.h>

#include <string>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace lexorn::testing {

struct LoadedLibrary : LexornCalls {
#if defined(_WIN32)
  using Handle = HMODULE;
  explicit LoadedLibrary(const char *name) : LexornCalls{}, handle(LoadLibraryA(name)) {
    lookUpAll();
  }
  bool unload() { return FreeLibrary(handle) != 0; }
#else
  using Handle = void *;
  explicit LoadedLibrary(const char *path, int flags = RTLD_NOW | RTLD_LOCAL)
      : LexornCalls{}, handle(dlopen(path, flags)) {
    lookUpAll();
  }
  bool unload() { return dlclose(handle) == 0; }
#endif

  Handle handle;

private:
  void *symbol(const char *name) const {
#if defined(_WIN32)
    return reinterpret_cast<void *>(GetProcAddress(handle, name));
#else
    return dlsym(handle, name);
#endif
  }

  template <typename Function> void lookUp(Function &function, const char *name) {
    void *plain = symbol(name);
    void *underscored = symbol((std::string("_") + name).c_str());
    EXPECT_NE(plain, nullptr) << name;
    EXPECT_EQ(plain, underscored) << name << " and _" << name << " are one function";
    function = reinterpret_cast<Function>(plain);
  }

  void lookUpAll() {
    if (handle == nullptr)
      return;
    lookUp(append, "append");
    lookUp(appendFromFile, "appendFromFile");
    lookUp(clear, "clear");
    lookUp(sort, "sort");
    lookUp(unique, "unique");
    lookUp(makeLexorn, "makeLexorn");
  }
};

} // namespace lexorn::testing
