#pragma once

#include "../wordlist/word_list.h"

namespace lexorn {

// The one word list of the process.  It is a static object: built, empty,
// when the library is loaded and destroyed, with every entry, when it is
// unloaded.
WordList &wordList();

} // namespace lexorn
