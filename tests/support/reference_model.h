#pragma once

// A deliberately plain model of the whole library: a vector of byte strings
// and each rule written the most direct way.  Tests compare the library with
// it; it is never used for anything else.

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace lexorn::testing {

class ReferenceModel {
public:
  std::vector<std::string> entries;

  // What a word file holding `bytes` appends: the bytes as a text-mode
  // stream would deliver them, cut as fgets() with a 1000-byte buffer cuts.
  static std::vector<std::string> wordFileEntries(const std::string &bytes) {
    std::string stream;
    for (char c : bytes) {
      if (c == '\x1a')
        break;
      if (c != '\r')
        stream += c;
    }
    std::vector<std::string> result;
    std::size_t at = 0;
    while (at < stream.size()) {
      std::string piece;
      while (at < stream.size() && piece.size() < 999) {
        piece += stream[at++];
        if (piece.back() == '\n')
          break;
      }
      std::string text = piece.substr(0, piece.find('\0'));
      if (!text.empty() && text.back() == '\n')
        text.pop_back();
      if (!text.empty())
        result.push_back(text);
    }
    return result;
  }

  void appendFile(const std::string &bytes) {
    for (const std::string &entry : wordFileEntries(bytes))
      entries.push_back(entry);
  }

  void sort() {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const std::string &a, const std::string &b) {
                       return std::lexicographical_compare(
                           a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
                             return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
                           });
                     });
  }

  void unique() { entries.erase(std::unique(entries.begin(), entries.end()), entries.end()); }

  // The result code of makeLexorn and, for a positive one, the file's bytes.
  std::int32_t iniFile(const std::string &prefix, std::string &text) const {
    if (entries.empty())
      return -1;
    text = "[word]\n";
    std::int32_t key = 0;
    for (const std::string &entry : entries) {
      if (entry.size() >= prefix.size() && entry.compare(0, prefix.size(), prefix) == 0)
        text += std::to_string(key++) + "=\"" + entry + "\"\n";
    }
    std::string withCrLf;
    for (char c : text) {
      if (c == '\n')
        withCrLf += '\r';
      withCrLf += c;
    }
    text = withCrLf;
    return key;
  }
};

} // namespace lexorn::testing
