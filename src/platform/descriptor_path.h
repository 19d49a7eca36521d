#pragma once

#include <cstddef>
#include <cstring>

namespace lexorn {

// The number of the process's own descriptor that a path spells, or -1:
// "/dev/fd/N", "/proc/self/fd/N", "/proc/thread-self/fd/N", "/dev/stdin",
// "/dev/stdout" and "/dev/stderr", with any repeated slashes, "." and ".."
// components.  Only the spelling counts: a link that leads to one of these
// is an ordinary path, opened by the system with all its checks.  The ".."
// are taken by the letter, which a link on the way may contradict, so the
// caller still opens the path and compares what it gets.
inline int descriptorNamedBy(const char *path) {
  // The path's components, with the empty ones and "." left out.
  constexpr std::size_t kMostParts = 8;
  const char *parts[kMostParts];
  std::size_t sizes[kMostParts];
  std::size_t count = 0;
  bool endsInFolder = false; // "/dev/fd/3/" and "/dev/fd/3/." name a folder
  if (*path != '/')
    return -1;
  for (const char *at = path; *at != '\0';) {
    while (*at == '/')
      ++at;
    const char *start = at;
    while (*at != '/' && *at != '\0')
      ++at;
    const std::size_t size = static_cast<std::size_t>(at - start);
    if (size == 0 || (size == 1 && *start == '.')) {
      endsInFolder = true;
      continue;
    }
    endsInFolder = false;
    if (size == 2 && start[0] == '.' && start[1] == '.') {
      count -= count != 0;
      endsInFolder = true;
      continue;
    }
    if (count == kMostParts)
      return -1;
    parts[count] = start;
    sizes[count++] = size;
  }
  if (endsInFolder)
    return -1;
  const auto is = [&](std::size_t i, const char *word) {
    return i < count && sizes[i] == std::strlen(word) && std::memcmp(parts[i], word, sizes[i]) == 0;
  };
  // The digits of a descriptor number as the kernel reads them: no sign and
  // no leading zero.
  const auto number = [&](std::size_t i) {
    if (sizes[i] == 0 || sizes[i] > 9 || (sizes[i] > 1 && parts[i][0] == '0'))
      return -1;
    int value = 0;
    for (std::size_t k = 0; k < sizes[i]; ++k) {
      if (parts[i][k] < '0' || parts[i][k] > '9')
        return -1;
      value = value * 10 + (parts[i][k] - '0');
    }
    return value;
  };
  if (count == 2 && is(0, "dev")) {
    if (is(1, "stdin"))
      return 0;
    if (is(1, "stdout"))
      return 1;
    if (is(1, "stderr"))
      return 2;
  }
  if (count == 3 && is(0, "dev") && is(1, "fd"))
    return number(2);
  if (count == 4 && is(0, "proc") && (is(1, "self") || is(1, "thread-self")) && is(2, "fd"))
    return number(3);
  return -1;
}

} // namespace lexorn
