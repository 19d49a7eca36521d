/*
 * Finds segments by leading byte, links separate segments into one list, and checks an index
 * against its list. Each walk goes front to back and steps over empty segments, whose node
 * pointers are not to be followed. The `before` that join() writes is what inconsistency()
 * compares with its own walk.
 */
#include "segment_index.h"

#include "machine/entry_bytes.h"
#include "node_keys.h"

namespace lexorn {

SegmentRange SegmentIndex::leadingWith(unsigned char byte) const {
  std::size_t i = 0;
  // The count is tested first, as join() leaves an empty segment's `first` null. With leading
  // bytes a, empty, b, empty, c, asking for b gives [2, 4); a byte that no segment has gives begin
  // == end.
  while (i < count_ && (segments_[i].count == 0 || leadingByte(segments_[i].first) < byte))
    ++i;
  const std::size_t begin = i;
  while (i < count_ && (segments_[i].count == 0 || leadingByte(segments_[i].first) == byte))
    ++i;
  return SegmentRange{begin, i};
}

void SegmentIndex::join(Node *&head, Node *&tail) {
  Node *last = nullptr;
  head = nullptr;
  for (std::size_t i = 0; i < count_; ++i) {
    Segment &segment = segments_[i];
    segment.before = last;
    if (segment.count == 0) {
      // forget() lowers the count but not the ends, which may still point at dropped nodes.
      segment.first = segment.last = nullptr;
      continue;
    }
    segment.first->relink(nullptr, last);
    if (last != nullptr)
      last->relink(nullptr, segment.first);
    else
      head = segment.first;
    last = segment.last;
  }
  tail = last;
}

const char *SegmentIndex::inconsistency(const Node *head, std::size_t count) const {
  if (covered_ != count)
    return "the index describes another number of nodes than the list holds";
  ListCursor at{const_cast<Node *>(head), nullptr};
  std::size_t walked = 0;
  for (std::size_t i = 0; i < count_; ++i) {
    const Segment &segment = segments_[i];
    // `at.before` is the last node walked, so an empty segment must carry the same `before` as the
    // segment after it.
    if (segment.before != at.before)
      return "a segment does not follow the one before";
    if (segment.count == 0)
      continue;
    if (segment.first != at.node)
      return "a segment does not begin where the one before ends";
    std::size_t bytes = 0, lineFeeds = 0;
    const unsigned byte = leadingByte(segment.first);
    for (std::size_t k = 0; k < segment.count; ++k, at.advance()) {
      if (at.node == nullptr)
        return "a segment reaches past the list";
      if (leadingByte(at.node) != byte)
        return "a segment holds two leading bytes";
      bytes += at.node->size();
      lineFeeds += countLineFeeds(at.node->data(), at.node->size());
      if (k + 1 == segment.count && at.node != segment.last)
        return "a segment's last node is not its last";
    }
    walked += segment.count;
    // forget() adjusts these totals node by node; a full recount shows any drift.
    if (bytes != segment.entryBytes || lineFeeds != segment.lineFeeds)
      return "a segment's byte or line-feed total is wrong";
  }
  if (at.node != nullptr || walked != count)
    return "the segments end before the list";
  return nullptr;
}

} // namespace lexorn
