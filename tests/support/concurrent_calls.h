#pragma once

// Many threads calling one library at once.  Each thread works with entries
// of its own ("tK:..."), so whatever order the calls come out in, some facts
// hold that only a one-at-a-time order gives: no entry lost or doubled, every
// written file well formed and holding only what was in the list.

#include "files.h"
#include "lexorn_calls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace lexorn::testing {

// The values of an INI word file, or a failure when it is not one: header,
// consecutive keys from 0, quoted values, CR LF line ends.
inline std::vector<std::string> iniValues(const std::string &file) {
  std::vector<std::string> values;
  const std::string header = "[word]\r\n";
  EXPECT_EQ(file.compare(0, header.size(), header), 0) << "no header";
  std::size_t at = header.size();
  while (at < file.size()) {
    const std::size_t end = file.find("\r\n", at);
    const std::string key = std::to_string(values.size()) + "=\"";
    if (end == std::string::npos || file.compare(at, key.size(), key) != 0 ||
        file[end - 1] != '"') {
      ADD_FAILURE() << "line " << values.size() << " is broken";
      return values;
    }
    values.push_back(file.substr(at + key.size(), end - 1 - at - key.size()));
    at = end + 2;
  }
  return values;
}

inline std::string threadEntry(int thread, int i) {
  return "t" + std::to_string(thread) + ":" + std::to_string(1000000 + i);
}

// Threads append, load, sort, drop repeats and write at once; then the list,
// sorted and thinned, must hold every entry exactly once.
inline void appendSortWriteFromManyThreads(const LexornCalls &lexorn, const TempDir &dir,
                                           int threads = 8, int perThread = 20000) {
  ASSERT_EQ(lexorn.clear(), 1);
  std::set<std::string> expected;
  std::vector<std::string> files;
  for (int t = 0; t < threads; ++t) {
    std::string text;
    for (int i = 0; i < 200; ++i) {
      text += "t" + std::to_string(t) + ":f" + std::to_string(i) + "\n";
      expected.insert("t" + std::to_string(t) + ":f" + std::to_string(i));
    }
    files.push_back(dir.file("words" + std::to_string(t) + ".txt"));
    writeFile(files.back(), text);
    for (int i = 0; i < perThread; ++i)
      expected.insert(threadEntry(t, i));
  }
  std::atomic<int> failures{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      const std::string own = "t" + std::to_string(t) + ":";
      const std::string out = dir.file("out" + std::to_string(t) + ".ini");
      for (int i = 0; i < perThread; ++i) {
        if (lexorn.append(threadEntry(t, i).c_str()) != 1)
          ++failures;
        if (i % 2000 == 0 && lexorn.appendFromFile(files[static_cast<std::size_t>(t)].c_str()) != 1)
          ++failures;
        if (i % 5000 == 2500) {
          lexorn.sort();
          lexorn.unique();
        }
        if (i % 5000 == 4999) {
          // Every entry of this thread appended so far is in the file.
          const std::int32_t written = lexorn.makeLexorn(out.c_str(), own.c_str());
          const std::vector<std::string> values = iniValues(readFile(out));
          const std::set<std::string> seen(values.begin(), values.end());
          if (written != static_cast<std::int32_t>(values.size()) || written < i + 1 ||
              seen.count(threadEntry(t, i)) == 0 ||
              std::any_of(values.begin(), values.end(),
                          [&](const std::string &v) { return v.compare(0, own.size(), own) != 0; }))
            ++failures;
        }
      }
    });
  }
  for (std::thread &worker : workers)
    worker.join();
  EXPECT_EQ(failures.load(), 0);
  ASSERT_EQ(lexorn.sort(), 1);
  ASSERT_EQ(lexorn.unique(), 1);
  const std::string all = dir.file("all.ini");
  ASSERT_EQ(lexorn.makeLexorn(all.c_str(), ""), static_cast<std::int32_t>(expected.size()));
  const std::vector<std::string> values = iniValues(readFile(all));
  EXPECT_TRUE(std::equal(values.begin(), values.end(), expected.begin(), expected.end()))
      << "every entry once, in byte order";
  lexorn.clear();
}

// Threads append and clear at once: each thread's entries left in the list
// are the ones it appended after some clear, so they are an unbroken run
// ending at its last entry, each of them once.
inline void appendAndClearFromManyThreads(const LexornCalls &lexorn, const TempDir &dir,
                                          int threads = 8, int perThread = 20000) {
  ASSERT_EQ(lexorn.clear(), 1);
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      for (int i = 0; i < perThread; ++i) {
        lexorn.append(threadEntry(t, i).c_str());
        if (i % 3000 == 1500 && t % 2 == 0)
          lexorn.clear();
        if (i % 4000 == 2000)
          lexorn.sort();
      }
    });
  }
  for (std::thread &worker : workers)
    worker.join();
  const std::string all = dir.file("all.ini");
  const std::int32_t written = lexorn.makeLexorn(all.c_str(), "");
  ASSERT_GT(written, 0) << "the threads that clear stop before the last appends";
  std::vector<std::string> values = iniValues(readFile(all));
  ASSERT_EQ(values.size(), static_cast<std::size_t>(written));
  std::sort(values.begin(), values.end());
  for (int t = 0; t < threads; ++t) {
    const std::string own = "t" + std::to_string(t) + ":";
    const auto first = std::lower_bound(values.begin(), values.end(), own);
    auto last = first;
    while (last != values.end() && last->compare(0, own.size(), own) == 0)
      ++last;
    const auto count = static_cast<int>(last - first);
    for (int k = 0; k < count; ++k)
      ASSERT_EQ(first[k], threadEntry(t, perThread - count + k)) << "thread " << t;
  }
  lexorn.clear();
}

} // namespace lexorn::testing
