#pragma once

#include "../wordlist/word_list.h"

namespace lexorn {

// The one word list of the process: built, empty, when the library is
// loaded, and destroyed with every entry when it is unloaded.  From then on
// every call returns at once with its failure result.  A process that ends
// while another thread is in a call waits for that call a little, then
// leaves the list to the system.
WordList &wordList();

// Said by the Windows entry point when the process is ending: its other
// threads are gone already, perhaps in the middle of a call, so the list is
// left to the system.
void processIsEnding();

} // namespace lexorn
