#pragma once

#include "wordlist/word_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace lexorn::testing {

// The nodes of a list, front to back; one more than it should hold where the
// walk does not end in time.
inline std::vector<const Node *> nodesOf(const WordList &list) {
  std::vector<const Node *> result;
  for (ListCursor at = list.start(); at.node != nullptr && result.size() <= list.size();
       at.advance())
    result.push_back(at.node);
  return result;
}

// The entries of a list, front to back.
inline std::vector<std::string> entriesOf(const WordList &list) {
  std::vector<std::string> result;
  for (const Node *node : nodesOf(list))
    result.emplace_back(node->data(), node->size());
  return result;
}

// Checks what every operation must keep true: the walk from the back meets
// the nodes of the walk from the front, the counts and byte totals match
// the entries, and on a sorted list the segments cover the list in order,
// each with one leading byte.
inline void expectConsistent(const WordList &list) {
  const std::vector<const Node *> nodes = nodesOf(list);
  ASSERT_EQ(nodes.size(), list.size());
  ASSERT_EQ(list.front(), nodes.empty() ? nullptr : nodes.front());
  ASSERT_EQ(list.back(), nodes.empty() ? nullptr : nodes.back());
  std::size_t back = nodes.size();
  for (ListCursor at{list.back(), nullptr}; at.node != nullptr; at.advance())
    ASSERT_TRUE(back != 0 && nodes[--back] == at.node) << "the walk from the back differs";
  ASSERT_EQ(back, 0u);

  std::size_t entryBytes = 0;
  std::size_t lineFeeds = 0;
  for (const Node *node : nodes) {
    entryBytes += node->size();
    lineFeeds +=
        static_cast<std::size_t>(std::count(node->data(), node->data() + node->size(), '\n'));
  }
  EXPECT_EQ(entryBytes, list.entryBytes());
  EXPECT_EQ(lineFeeds, list.lineFeeds());
  if (!list.sorted())
    return;
  std::size_t at = 0;
  for (std::size_t i = 0; i < list.segmentCount(); ++i) {
    const Segment &segment = list.segments()[i];
    ASSERT_EQ(segment.before, at == 0 ? nullptr : nodes[at - 1]) << "segment " << i;
    if (segment.count == 0)
      continue;
    ASSERT_LE(at + segment.count, nodes.size()) << "segment " << i;
    ASSERT_EQ(segment.first, nodes[at]) << "segment " << i;
    ASSERT_EQ(segment.last, nodes[at + segment.count - 1]) << "segment " << i;
    std::size_t bytes = 0;
    std::size_t feeds = 0;
    for (std::size_t k = 0; k < segment.count; ++k) {
      const Node *node = nodes[at + k];
      EXPECT_EQ(leadingByte(node), leadingByte(segment.first));
      bytes += node->size();
      feeds +=
          static_cast<std::size_t>(std::count(node->data(), node->data() + node->size(), '\n'));
    }
    at += segment.count;
    EXPECT_EQ(bytes, segment.entryBytes) << "segment " << i;
    EXPECT_EQ(feeds, segment.lineFeeds) << "segment " << i;
  }
  EXPECT_EQ(at, nodes.size()) << "segments end before the list";
}

} // namespace lexorn::testing
