#include "word_list.h"

#include <cstring>
#include <limits>

namespace lexorn {

bool WordList::append(const char *bytes, std::size_t size) {
  return appendNode(bytes, size, countLineFeeds(bytes, size));
}

void WordList::settleAppended(Node *tail, std::size_t added, std::size_t addedBytes, char *cursor) {
  // The tail was linked to where a node after it would have gone.
  tail->relink(reinterpret_cast<Node *>(cursor), nullptr);
  tail_ = tail;
  count_ += added;
  entryBytes_ += addedBytes;
  if (added != 0)
    sorted_ = false;
  arena_.settle(cursor);
}

void WordList::unlink(Node *before, Node *node, Node *after) {
  if (before != nullptr)
    before->relink(node, after);
  else
    head_ = after;
  if (after != nullptr)
    after->relink(node, before);
  else
    tail_ = before;
  release(node);
}

std::size_t WordList::countedLineFeeds(const Node *node) {
  return countLineFeeds(node->data(), node->size());
}

// Without LF bytes in the list, as nearly always, a release touches no LF
// count and saves no register: the count is a path of its own.
void WordList::release(Node *node) {
  if (lineFeeds_ != 0)
    return releaseCountingLineFeeds(node);
  drop(node);
}

void WordList::releaseCountingLineFeeds(Node *node) {
  lineFeeds_ -= countLineFeeds(node->data(), node->size());
  drop(node);
}

void WordList::drop(Node *node) {
  --count_;
  entryBytes_ -= node->size();
  arena_.release(node);
}

void WordList::clear() {
  // The arena returns every node at once, with no walk of the list.
  arena_.releaseAll();
  head_ = tail_ = nullptr;
  count_ = entryBytes_ = lineFeeds_ = 0;
  index_.forgetAll();
  sorted_ = marked_ = false;
}

void WordList::rollback(const Mark &mark) {
  while (tail_ != mark.tail)
    unlink(tail_->beyond(nullptr), tail_, nullptr);
  sorted_ = mark.sorted;
  if (count_ < index_.covered())
    index_.cover(0);
}

} // namespace lexorn
