#pragma once

#include <string>

namespace lexorn::cli {

// Why a word file could not be read or an output could not be written, as
// the system words it ("No such file or directory"), found by looking at the
// path after the library's call failed.  Empty when the path shows nothing
// wrong.
std::string whyUnreadable(const std::string &path);
// `prefix` is the output's prefix: a full disk or a file-size limit shows
// only against the size of the text that was to be written.
std::string whyUnwritable(const std::string &path, const std::string &prefix);

} // namespace lexorn::cli
