#pragma once

#include <string>
#include <vector>

namespace lexorn::testing {

// A fresh directory below the system's temporary directory, removed with all
// its content when the object goes.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;

  const std::string &path() const { return path_; }
  std::string file(const std::string &name) const { return path_ + "/" + name; }

private:
  std::string path_;
};

void writeFile(const std::string &path, const std::string &bytes);
// The file's bytes; `exists` tells whether there was a file at all.
std::string readFile(const std::string &path, bool *exists = nullptr);
bool fileExists(const std::string &path);
// The names in a directory, sorted; a stray temporary file shows up here.
std::vector<std::string> namesIn(const std::string &directory);

} // namespace lexorn::testing
