#include "word_list_instance.h"

#include "../platform/call_lock.h"

#include <new>

namespace lexorn {

namespace {

bool ending = false;

// Storage whose object the C++ runtime does not destroy by itself: the
// owner below decides when it may go.
alignas(WordList) unsigned char storage[sizeof(WordList)];

// At unload and at the end of the process the lock closes first, so that a
// call still to come (from a host's own exit handler, say) returns at once.
// The list goes only if the lock comes free soon: a call that never ends,
// or one this thread was in when a signal handler ended the process, keeps
// it, and the system takes it back with the process.
struct ListOwner {
  ListOwner() { new (storage) WordList(); }
  ~ListOwner() {
    CallLock::close();
    if (ending || !CallLock::takeForTheEnd())
      return;
    wordList().~WordList();
    CallLock::release();
  }
} owner;

} // namespace

WordList &wordList() { return *std::launder(reinterpret_cast<WordList *>(storage)); }

void processIsEnding() {
  ending = true;
  CallLock::close();
}

} // namespace lexorn
