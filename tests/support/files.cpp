/*
 * Gives tests a scratch directory and whole-file access in binary mode, so that bytes and line
 * ends pass through unchanged.
 */
#include "files.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace lexorn::testing {

TempDir::TempDir() {
  std::random_device seed;
  std::mt19937_64 random(seed());
  auto base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto candidate = base / ("lexorn-test-" + std::to_string(random()));
    // False means the name is already taken, so another is drawn; other errors throw.
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate.string();
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary directory");
}

TempDir::~TempDir() {
  std::error_code ignored;
  // With an error_code, a failed removal is not thrown out of the destructor.
  std::filesystem::remove_all(path_, ignored);
}

void writeFile(const std::string &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open shows here too, as it sets the stream's failbit.
  if (!out)
    throw std::runtime_error("cannot write " + path);
}

std::string readFile(const std::string &path, bool *exists) {
  std::ifstream in(path, std::ios::binary);
  if (exists != nullptr)
    *exists = static_cast<bool>(in);
  std::ostringstream content;
  // An empty or missing file inserts nothing and sets failbit on content, yet str() still returns
  // an empty string.
  content << in.rdbuf();
  return content.str();
}

bool fileExists(const std::string &path) { return std::filesystem::exists(path); }

std::vector<std::string> namesIn(const std::string &directory) {
  std::vector<std::string> names;
  for (const auto &entry : std::filesystem::directory_iterator(directory))
    names.push_back(entry.path().filename().string());
  // Directory iteration has no specified order.
  std::sort(names.begin(), names.end());
  return names;
}

} // namespace lexorn::testing
