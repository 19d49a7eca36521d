/*
 * Points the object at the process's stdin, marked as not owned.
 */
#include "platform/input_file.h"

#include <cstdio>

namespace lexorn {

bool InputFile::openStandardInput() {
  file_ = stdin;
  owned_ = false;
  return true;
}

} // namespace lexorn
