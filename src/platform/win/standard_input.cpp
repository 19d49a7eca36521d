#include "platform/input_file.h"

#include <cstdio>
#include <fcntl.h>
#include <io.h>

namespace lexorn {

bool InputFile::openStandardInput() {
  file_ = stdin;
  owned_ = false;
  // Text mode would drop CRs and stop at 0x1A before the loader saw them.
  _setmode(_fileno(stdin), _O_BINARY);
  return true;
}

} // namespace lexorn
