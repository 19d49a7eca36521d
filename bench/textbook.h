#pragma once

#include <cstdint>
#include <string>

namespace lexorn::bench {

// The same operations as a textbook would write them: std::list of
// std::string, fgets per piece, std::list::sort, a full walk per prefix.
// Only the benchmark uses it, as the comparison a user might write instead.
class TextbookWordList {
public:
  std::int32_t appendFromFile(const char *path);
  std::int32_t sort();
  std::int32_t unique();
  std::int32_t makeLexorn(const char *path, const char *prefix);
  void clear();
};

} // namespace lexorn::bench
