#include "word_list_instance.h"

namespace lexorn {

namespace {
WordList theWordList;
} // namespace

WordList &wordList() { return theWordList; }

} // namespace lexorn
