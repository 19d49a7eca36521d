#pragma once

// What every operation must keep true of a list, checked without a test
// framework, so that the tests and the fuzz targets hold a list to the same
// rules.

#include "wordlist/word_list.h"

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

inline std::size_t lineFeedsIn(const Node *node) {
  return static_cast<std::size_t>(std::count(node->data(), node->data() + node->size(), '\n'));
}

// What is wrong with a list, or nothing: the walk from the back must meet
// the nodes of the walk from the front, the counts and byte totals must
// match the entries, and on a sorted list the segments must cover the list
// in order, each with one leading byte and its own totals right.
inline std::string inconsistencyOf(const WordList &list) {
  const std::vector<const Node *> nodes = nodesOf(list);
  if (nodes.size() != list.size())
    return "the count is " + std::to_string(list.size()) + ", the walk finds " +
           std::to_string(nodes.size());
  if (list.front() != (nodes.empty() ? nullptr : nodes.front()) ||
      list.back() != (nodes.empty() ? nullptr : nodes.back()))
    return "the ends are not the walk's";
  std::size_t back = nodes.size();
  for (ListCursor at{list.back(), nullptr}; at.node != nullptr; at.advance())
    if (back == 0 || nodes[--back] != at.node)
      return "the walk from the back differs";
  if (back != 0)
    return "the walk from the back ends early";
  std::size_t entryBytes = 0, lineFeeds = 0;
  for (const Node *node : nodes) {
    entryBytes += node->size();
    lineFeeds += lineFeedsIn(node);
  }
  if (entryBytes != list.entryBytes() || lineFeeds != list.lineFeeds())
    return "the byte or line-feed total is wrong";
  const char *segments = list.segmentInconsistency();
  return segments != nullptr ? segments : "";
}

} // namespace lexorn::testing
