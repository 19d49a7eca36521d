#pragma once

#include "platform/input_file.h"

namespace lexorn {

// Reads the open file `descriptor` into `file` from its start, and closes it
// at the end; false, with it closed, when that cannot be.
bool openDescriptor(InputFile &file, int descriptor);

} // namespace lexorn
