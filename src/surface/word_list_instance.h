#pragma once

#include "wordlist/word_list.h"

#include <new>

namespace lexorn {

// The one word list of the process: built, empty, when the library is
// loaded, and destroyed with every entry when it is unloaded.  From then on
// every call returns at once with its failure result.  A process that ends
// while another thread is in a call waits for that call a little, then
// leaves the list to the system.
// Inline, since append() is a few times the cost of a call: storage whose
// object the C++ runtime does not destroy by itself, so that the owner in
// word_list_instance.cpp decides when it may go.
alignas(64) alignas(WordList) extern unsigned char wordListStorage[sizeof(WordList)];
inline WordList &wordList() { return *std::launder(reinterpret_cast<WordList *>(wordListStorage)); }

// Said by the Windows entry point when the process is ending: its other
// threads are gone already, perhaps in the middle of a call, so the list is
// left to the system.
void processIsEnding();

} // namespace lexorn
