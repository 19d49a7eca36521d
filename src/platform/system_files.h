#pragma once

#include <cstdint>
#include <cstdio>

// The few file-system services that the portable parts of the file code ask
// of each platform.
namespace lexorn::system {

// Where the name of the file begins in a path.
const char *nameIn(const char *path);
// A number from the system's random source, for names nobody can guess.
std::uint64_t randomNumber();
void removeFile(const char *path);

} // namespace lexorn::system
