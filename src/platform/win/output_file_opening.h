#pragma once

#include "platform/output_file.h"

namespace lexorn {

// Opens a file into `file` to be written over from its start, without
// truncating it; a missing file is created as fopen(path, "wb") creates it.
// `created` tells which of the two happened.
bool openToOverwrite(OutputFile &file, const char *path, bool &created);
// Opens an existing file into `file` for writing without changing it.
bool openExisting(OutputFile &file, const char *path);
// Creates a file into `file` that must not exist yet, named in the system's
// wide form (null: memory ran out); a link or file already standing at the
// path makes it fail.  A file made to replace `existing` has the old file's
// access rights; without `existing` it gets what openToOverwrite() gives a
// new file.
bool createNew(OutputFile &file, const wchar_t *path, const char *existing);

} // namespace lexorn
