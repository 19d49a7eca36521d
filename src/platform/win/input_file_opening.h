#pragma once

#include "platform/input_file.h"

namespace lexorn {

// Opens into `file` a path in the system's wide form, which may pass
// MAX_PATH.
bool openWide(InputFile &file, const wchar_t *path);

} // namespace lexorn
