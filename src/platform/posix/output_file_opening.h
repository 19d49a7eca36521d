#pragma once

#include "platform/output_file.h"

namespace lexorn {

// Opens `name` in the open folder `folder` into `file`, to be written over
// from its start, without truncating it.  Always with O_CREAT, so that the
// kernel refuses what it refuses fopen(): a missing file is created as
// fopen(path, "wb") creates it (0666 less the umask), and `created` tells
// so.  With `follow` false a symbolic link fails with ELOOP.
bool openAt(OutputFile &file, int folder, const char *name, bool follow, bool &created);
// Creates `name` in `folder` into `file`, exclusively, open for reading and
// writing, with `mode` less the umask; a link or file standing there makes
// it fail.
bool createAt(OutputFile &file, int folder, const char *name, unsigned mode);

} // namespace lexorn
