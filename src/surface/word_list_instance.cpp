#include "word_list_instance.h"

#include "platform/call_lock.h"

#include <new>

namespace lexorn {

alignas(64) alignas(WordList) unsigned char wordListStorage[sizeof(WordList)];

namespace {

bool ending = false;

// At unload and at the end of the process the lock closes first, so that a
// call still to come (from a host's own exit handler, say) returns at once.
// The list goes only if the lock comes free soon: a call that never ends,
// or one this thread was in when a signal handler ended the process, keeps
// it, and the system takes it back with the process.
struct ListOwner {
  ListOwner() { new (wordListStorage) WordList(); }
  ~ListOwner() {
    CallLock::close();
    if (ending || !CallLock::takeForTheEnd())
      return;
    wordList().~WordList();
    CallLock::release();
  }
} owner;

} // namespace

void processIsEnding() {
  ending = true;
  CallLock::close();
}

} // namespace lexorn
