#pragma once

// The Windows side of FileReplacement holds nothing of its own between its
// steps: every step names the target by its path.

namespace lexorn {

struct FileReplacementState {};

} // namespace lexorn
