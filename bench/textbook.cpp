/*
 * Loads, sorts, thins and writes words through one std::list that all TextbookWordList objects
 * share, so clear() must come between runs or the next load adds to the old entries.
 */
#include "textbook.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <list>

namespace lexorn::bench {

namespace {
std::list<std::string> words;
}

std::int32_t TextbookWordList::appendFromFile(const char *path) {
  std::FILE *file = std::fopen(path, "r");
  if (file == nullptr)
    return 0;
  char buffer[1000];
  while (std::fgets(buffer, sizeof buffer, file) != nullptr) {
    std::string text(buffer);
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    if (!text.empty() && text.back() == '\n')
      text.pop_back();
    if (!text.empty())
      words.push_back(text);
  }
  std::fclose(file);
  return 1;
}

void TextbookWordList::clear() { words.clear(); }

std::int32_t TextbookWordList::sort() {
  words.sort();
  return 1;
}

std::int32_t TextbookWordList::unique() {
  // Drops only neighbouring repeats, so sort() has to run first.
  words.unique();
  return 1;
}

std::int32_t TextbookWordList::makeLexorn(const char *path, const char *prefix) {
  if (words.empty())
    return -1;
  const std::size_t size = std::strlen(prefix);
  std::string text = "[word]\r\n";
  // Counts matches only: for apple, bat, bee and prefix "b", bat gets 0, bee gets 1, and 2 is
  // returned.
  std::int32_t key = 0;
  for (const std::string &word : words) {
    if (word.compare(0, size, prefix) == 0 && word.size() >= size)
      text += std::to_string(key++) + "=\"" + word + "\"\r\n";
  }
  // Returning before fopen() leaves a file already at path untouched when nothing matches.
  if (key == 0)
    return 0;
  std::FILE *file = std::fopen(path, "wb");
  if (file == nullptr)
    return -1;
  std::fwrite(text.data(), 1, text.size(), file);
  std::fclose(file);
  return key;
}

} // namespace lexorn::bench
