#include "word_list_instance.h"

#include "../platform/call_lock.h"

#include <new>

namespace lexorn {

namespace {

bool ending = false;

// Storage whose object the C++ runtime does not destroy by itself: the
// owner below decides when it may go.
alignas(WordList) unsigned char storage[sizeof(WordList)];

struct ListOwner {
  ListOwner() { new (storage) WordList(); }
  ~ListOwner() {
    if (ending)
      return;
    CallLock::takeForGood();
    wordList().~WordList();
  }
} owner;

} // namespace

WordList &wordList() { return *std::launder(reinterpret_cast<WordList *>(storage)); }

void processIsEnding() { ending = true; }

} // namespace lexorn
