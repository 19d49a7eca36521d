#pragma once

#include "wordlist/word_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace lexorn::testing {

// The entries of a list, front to back.
inline std::vector<std::string> entriesOf(const WordList &list) {
  std::vector<std::string> result;
  for (const Node *node = list.front(); node != nullptr; node = node->next)
    result.emplace_back(node->data(), node->size);
  return result;
}

// Checks what every operation must keep true: the links agree both ways, and
// the counts and byte totals match the entries.  On a sorted list the
// segments cover the list in order, each with one leading byte.
inline void expectConsistent(const WordList &list) {
  std::size_t count = 0;
  std::size_t entryBytes = 0;
  std::size_t lineFeeds = 0;
  const Node *previous = nullptr;
  for (const Node *node = list.front(); node != nullptr; node = node->next) {
    ASSERT_EQ(node->prev, previous);
    ++count;
    entryBytes += node->size;
    lineFeeds +=
        static_cast<std::size_t>(std::count(node->data(), node->data() + node->size, '\n'));
    previous = node;
  }
  EXPECT_EQ(count, list.size());
  EXPECT_EQ(entryBytes, list.entryBytes());
  EXPECT_EQ(lineFeeds, list.lineFeeds());
  if (!list.sorted())
    return;
  const Node *node = list.front();
  for (std::size_t i = 0; i < list.segmentCount(); ++i) {
    const Segment &segment = list.segments()[i];
    if (segment.count == 0)
      continue;
    ASSERT_EQ(segment.first, node) << "segment " << i;
    std::size_t bytes = 0;
    std::size_t feeds = 0;
    for (std::size_t k = 0; k < segment.count; ++k, node = node->next) {
      ASSERT_NE(node, nullptr);
      EXPECT_EQ(leadingByte(node), leadingByte(segment.first));
      bytes += node->size;
      feeds += static_cast<std::size_t>(std::count(node->data(), node->data() + node->size, '\n'));
    }
    EXPECT_EQ(bytes, segment.entryBytes) << "segment " << i;
    EXPECT_EQ(feeds, segment.lineFeeds) << "segment " << i;
  }
  EXPECT_EQ(node, nullptr) << "segments end before the list";
}

} // namespace lexorn::testing
