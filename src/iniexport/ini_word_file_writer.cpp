#include "ini_word_file_writer.h"

#include "ini_output.h"
#include "ini_text.h"
#include "machine/side_by_side.h"
#include "platform/file_replacement.h"
#include "platform/memory.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>

namespace lexorn {

namespace {

// The entry bytes asked for ahead of writing a node: its links and most
// words whole, so that the copy into the text seldom waits on a second line.
constexpr std::size_t kCopiedBytes = 24;

// How an entry stands to a prefix in byte order: before every entry that
// begins with it, among them, or after them all.
int compareToPrefix(const Node *node, const char *prefix, std::size_t prefixSize) {
  const std::size_t common = node->size() < prefixSize ? node->size() : prefixSize;
  const int order = std::memcmp(node->data(), prefix, common);
  if (order != 0)
    return order;
  return node->size() < prefixSize ? -1 : 0;
}

bool beginsWith(const Node *node, const char *prefix, std::size_t prefixSize) {
  return node->size() >= prefixSize && std::memcmp(node->data(), prefix, prefixSize) == 0;
}

// What one call selects.  On a sorted list a selection is a run of
// segments: a stretch cut from the first segment that holds some of the
// prefix's entries (`head`), the segments that hold nothing else, and a
// stretch cut from the last (`tail`); a prefix of one byte or none takes
// whole segments only.  On any other list it is the walk of the whole list
// from `from`.
struct Selection {
  bool bySegments = false;
  Segment head{};
  std::size_t firstSegment = 0;
  std::size_t endSegment = 0;
  Segment tail{};
  ListCursor from{nullptr, nullptr};
  std::size_t count = 0;
  std::uint64_t entryBytes = 0;
  std::uint64_t lineFeeds = 0;
};

// The segments of a selection in order, the stretches cut at its ends
// included, as one sequence.
class SelectedPieces {
public:
  SelectedPieces(const Selection &s, const Segment *segments)
      : s_(s), whole_(segments + s.firstSegment), wholeCount_(s.endSegment - s.firstSegment) {}
  std::size_t size() const { return wholeCount_ + 2; }
  const Segment &operator[](std::size_t i) const {
    return i == 0 ? s_.head : i <= wholeCount_ ? whole_[i - 1] : s_.tail;
  }

private:
  const Selection &s_;
  const Segment *whole_;
  std::size_t wholeCount_;
};

class IniTextWriter {
public:
  IniTextWriter(const WordList &list, const char *prefix, std::size_t prefixSize,
                const LentThreads *lent)
      : list_(list), prefix_(prefix), prefixSize_(prefixSize),
        mayHoldLineFeed_(list.lineFeeds() != 0), lent_(lent) {}

  Selection select() const {
    Selection s;
    if (list_.sorted() && prefixSize_ <= 1) {
      selectSegments(s);
    } else if (list_.sorted()) {
      selectStretch(s);
    } else if (prefixSize_ == 0) {
      s.from = list_.start();
      s.count = list_.size();
      s.entryBytes = list_.entryBytes();
      s.lineFeeds = list_.lineFeeds();
    } else {
      s.from = list_.start();
      for (ListCursor at = s.from; at.node != nullptr; at.advance()) {
        const Node *node = at.node;
        if (beginsWith(node, prefix_, prefixSize_)) {
          ++s.count;
          s.entryBytes += node->size();
          s.lineFeeds += lineFeeds(node);
        }
      }
    }
    return s;
  }

  // Puts the selected lines after the header into `out`, which may go on
  // in `spare`, a buffer of its capacity, while its text goes out.
  void write(const Selection &s, ini::Output &out, char *spare) const {
    out.put(ini::kHeader, ini::kHeaderBytes);
    if (s.bySegments) {
      writeSegments(SelectedPieces(s, list_.segments()), out, spare);
      return;
    }
    ini::DecimalKey key(0);
    std::size_t written = 0;
    for (ListCursor at = s.from; written < s.count && out.ok(); at.advance()) {
      prefetch(at.after());
      if (prefixSize_ == 0 || beginsWith(at.node, prefix_, prefixSize_)) {
        out.putLine(key, at.node);
        key.next();
        ++written;
      }
    }
  }

  static std::uint64_t textBytes(const Selection &s) {
    return ini::kHeaderBytes + ini::linesBytes(0, s.count, s.entryBytes, s.lineFeeds);
  }

private:
  std::size_t lineFeeds(const Node *node) const {
    return mayHoldLineFeed_ ? countLineFeeds(node->data(), node->size()) : 0;
  }

  void selectSegments(Selection &s) const {
    const Segment *segments = list_.segments();
    s.bySegments = true;
    s.firstSegment = 0;
    s.endSegment = list_.segmentCount();
    if (prefixSize_ == 1) {
      // Segments never span two leading bytes.
      const SegmentRange range = list_.segmentsLeadingWith(static_cast<unsigned char>(prefix_[0]));
      s.firstSegment = range.begin;
      s.endSegment = range.end;
    }
    for (std::size_t i = s.firstSegment; i < s.endSegment; ++i)
      addTotals(s, segments[i]);
  }

  // A prefix of two bytes or more on a sorted list: its entries are one
  // stretch within the segments of its first byte.  Each segment's ends
  // tell whether it lies before the stretch, after it, wholly inside it or
  // across one of its ends; only those across an end, at most two, are
  // walked, so that the text's size is known without a walk of the rest.
  void selectStretch(Selection &s) const {
    const SegmentRange range = list_.segmentsLeadingWith(static_cast<unsigned char>(prefix_[0]));
    const Segment *segments = list_.segments();
    s.bySegments = true;
    s.firstSegment = s.endSegment = range.begin;
    for (std::size_t i = range.begin; i < range.end; ++i) {
      const Segment &segment = segments[i];
      if (segment.count == 0)
        continue;
      const int firstOrder = compareToPrefix(segment.first, prefix_, prefixSize_);
      if (firstOrder > 0)
        break;
      const int lastOrder = compareToPrefix(segment.last, prefix_, prefixSize_);
      if (lastOrder < 0) {
        s.firstSegment = s.endSegment = i + 1;
      } else if (firstOrder == 0 && lastOrder == 0) {
        s.endSegment = i + 1;
        addTotals(s, segment);
      } else if (firstOrder < 0) {
        s.head = stretchOf(segment);
        addTotals(s, s.head);
        s.firstSegment = s.endSegment = i + 1;
        if (lastOrder > 0)
          break;
      } else {
        s.tail = stretchOf(segment);
        addTotals(s, s.tail);
        break;
      }
    }
  }

  static void addTotals(Selection &s, const Segment &piece) {
    s.count += piece.count;
    s.entryBytes += piece.entryBytes;
    s.lineFeeds += piece.lineFeeds;
  }

  // The entries of `segment` that begin with the prefix, one stretch of it.
  Segment stretchOf(const Segment &segment) const {
    Segment stretch{};
    ListCursor at = segment.start();
    for (std::size_t i = 0; i < segment.count; ++i, at.advance()) {
      if (!beginsWith(at.node, prefix_, prefixSize_)) {
        if (stretch.count != 0)
          break;
        continue;
      }
      if (stretch.count == 0) {
        stretch.first = at.node;
        stretch.before = at.before;
      }
      stretch.last = at.node;
      stretch.count += 1;
      stretch.entryBytes += at.node->size();
      stretch.lineFeeds += lineFeeds(at.node);
    }
    return stretch;
  }

  // The whole segments from `next` on, whose first key is `key`, whose text
  // fits in `room` bytes.
  struct Fill {
    std::size_t end;
    std::uint64_t bytes;
    ini::Key keys;
  };
  static Fill fillFrom(const SelectedPieces &segments, std::size_t next, ini::Key key,
                       std::size_t room) {
    Fill fill{next, 0, 0};
    while (fill.end < segments.size()) {
      const Segment &segment = segments[fill.end];
      const std::uint64_t more =
          ini::linesBytes(key + fill.keys, segment.count, segment.entryBytes, segment.lineFeeds);
      if (fill.bytes + more > room)
        break;
      fill.bytes += more;
      fill.keys += static_cast<ini::Key>(segment.count);
      ++fill.end;
    }
    return fill;
  }

  // Fills the buffer with as many whole segments as it has room for, then
  // writes them through several chains at once, each segment knowing its
  // first key and where its text starts.  A segment larger than the whole
  // buffer goes line by line.  With a spare buffer, a full one goes out
  // while the next is filled.
  void writeSegments(const SelectedPieces &segments, ini::Output &out, char *spare) const {
    std::size_t next = 0;
    ini::Key key = 0;
    while (next < segments.size() && out.ok()) {
      Fill fill = fillFrom(segments, next, key, out.room());
      ini::Output::Held held{nullptr, 0};
      if (fill.end == next && !out.empty()) {
        if (spare == nullptr) {
          out.flush();
          continue;
        }
        held = out.handOver(spare);
        spare = held.bytes;
        fill = fillFrom(segments, next, key, out.room());
        if (fill.end == next) {
          out.writeOut(held);
          continue;
        }
      }
      if (fill.end != next) {
        writeTogether(segments, next, fill.end, key, out.end(), fill.bytes, held, out);
        out.advance(static_cast<std::size_t>(fill.bytes));
      } else {
        fill.keys = static_cast<ini::Key>(segments[next].count);
        ListCursor at = segments[next].start();
        ini::DecimalKey lineKey(key);
        for (ini::Key i = 0; i < fill.keys; ++i, at.advance(), lineKey.next()) {
          prefetch(at.after());
          out.putLine(lineKey, at.node);
        }
        fill.end = next + 1;
      }
      key += fill.keys;
      next = fill.end;
    }
  }

  // The segments [first, last), whose text takes `bytes`, put at `out`:
  // where threads are lent and the text is long, cut into stretches of
  // segments of about as many bytes, each put by one thread, while one more
  // writes out the bytes `held` (of `output`), where there are any.
  void writeTogether(const SelectedPieces &segments, std::size_t first, std::size_t last,
                     ini::Key firstKey, char *out, std::uint64_t bytes,
                     const ini::Output::Held &held, ini::Output &output) const {
    constexpr std::size_t kMostStretches = 32;
    const std::uint64_t stretchLeast =
        list_.tuning().stretchLeast == 0 ? 1 : list_.tuning().stretchLeast;
    const bool writing = held.bytes != nullptr;
    std::size_t wanted = lent_ == nullptr                ? 1
                         : lent_->count < kMostStretches ? lent_->count
                                                         : kMostStretches;
    if (writing && wanted > 1)
      --wanted; // a thread writes
    if (bytes / stretchLeast < wanted)
      wanted = static_cast<std::size_t>(bytes / stretchLeast);
    if (wanted < 2 && !writing) {
      writeSideBySide(segments, first, last, firstKey, out);
      return;
    }
    if (wanted == 0)
      wanted = 1;
    struct Stretch {
      std::size_t first;
      std::size_t last;
      ini::Key key;
      char *out;
    };
    Stretch stretches[kMostStretches];
    std::size_t count = 0;
    std::uint64_t put = 0;
    ini::Key key = firstKey;
    stretches[0] = Stretch{first, last, key, out};
    for (std::size_t i = first; i < last; ++i) {
      const Segment &segment = segments[i];
      put += ini::linesBytes(key, segment.count, segment.entryBytes, segment.lineFeeds);
      key += static_cast<ini::Key>(segment.count);
      if (count + 1 < wanted && i + 1 < last && put * wanted >= (count + 1) * bytes) {
        stretches[count].last = i + 1;
        stretches[++count] = Stretch{i + 1, last, key, out + put};
      }
    }
    ++count;
    struct Job {
      const IniTextWriter &writer;
      const SelectedPieces &segments;
      const Stretch *stretches;
      const ini::Output::Held &held;
      ini::Output &output;
    } job{*this, segments, stretches, held, output};
    // The first task writes, where there is something to write.
    const std::size_t writes = writing ? 1 : 0;
    lent_->runTogether(
        lent_->context, count + writes,
        [](void *context, std::size_t task) {
          const Job &job = *static_cast<const Job *>(context);
          const bool writes = job.held.bytes != nullptr;
          if (writes && task == 0) {
            job.output.writeOut(job.held);
            return;
          }
          const Stretch &stretch = job.stretches[task - (writes ? 1 : 0)];
          job.writer.writeSideBySide(job.segments, stretch.first, stretch.last, stretch.key,
                                     stretch.out);
        },
        &job);
  }

  void writeSideBySide(const SelectedPieces &segments, std::size_t first, std::size_t last,
                       ini::Key firstKey, char *out) const {
    struct Lane {
      ListCursor at;
      std::size_t left;
      ini::DecimalKey key;
      char *out;
    };
    std::size_t nextSegment = first;
    ini::Key nextKey = firstKey;
    char *nextOut = out;
    auto start = [&](Lane &lane) {
      while (nextSegment != last) {
        const Segment &segment = segments[nextSegment++];
        if (segment.count == 0)
          continue;
        lane = Lane{segment.start(), segment.count, ini::DecimalKey(nextKey), nextOut};
        nextOut += ini::linesBytes(nextKey, segment.count, segment.entryBytes, segment.lineFeeds);
        nextKey += static_cast<ini::Key>(segment.count);
        prefetchNode(segment.first, kCopiedBytes);
        return true;
      }
      return false;
    };
    auto step = [&](Lane &lane) {
      if (lane.left == 0)
        return false;
      const Node *node = lane.at.node;
      lane.at.advance();
      if (--lane.left != 0)
        prefetchNode(lane.at.node, kCopiedBytes);
      lane.out = ini::putLine(lane.out, lane.key, node->data(), node->size(), mayHoldLineFeed_);
      lane.key.next();
      return true;
    };
    walkSideBySide<Lane>(list_.tuning().lanes, start, step);
  }

  const WordList &list_;
  const char *prefix_;
  std::size_t prefixSize_;
  bool mayHoldLineFeed_;
  const LentThreads *lent_;
};

} // namespace

ExportResult writeIniTo(const WordList &list, const char *prefix, std::size_t prefixSize,
                        IniDestination &destination, const LentThreads *lent) {
  if (list.empty())
    return {ExportResult::emptyList, 0};
  const IniTextWriter writer(list, prefix, prefixSize, lent);
  const Selection selection = writer.select();
  if (selection.count == 0)
    return {ExportResult::nothingSelected, 0};
  if (selection.count > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    return {ExportResult::tooLarge, 0, EOVERFLOW};
  const std::uint64_t size = IniTextWriter::textBytes(selection);

  // The buffer never holds more than the whole text.
  const std::size_t wanted = list.tuning().writeBufferBytes;
  std::size_t capacity = wanted < 16 ? 16 : wanted;
  if (size < capacity)
    capacity = static_cast<std::size_t>(size);
  char *buffer = static_cast<char *>(allocateBytes(capacity));
  if (buffer == nullptr)
    return {ExportResult::outOfMemory, 0, ENOMEM};
  // With lent threads, a second buffer, filled while the first goes out;
  // without one, each goes out before the next is filled.
  char *spare = lent != nullptr && lent->count >= 2 && size > capacity
                    ? static_cast<char *>(allocateBytes(capacity))
                    : nullptr;

  ExportResult result{ExportResult::written, selection.count};
  if (!destination.open(size)) {
    result = {ExportResult::cannotOpen, 0, destination.error()};
  } else {
    ini::Output out(destination.sink(), buffer, capacity, list.lineFeeds() != 0);
    writer.write(selection, out, spare);
    out.flush();
    if (!out.ok() || !destination.finish())
      result = {ExportResult::writeFailed, 0, destination.error()};
  }
  freeBytes(buffer);
  freeBytes(spare);
  return result;
}

namespace {

// A file at a path, replaced once the text is whole.
class ReplacedFile final : public IniDestination {
public:
  explicit ReplacedFile(const char *path) : path_(path) {}
  bool open(std::uint64_t size) override { return file_.open(path_, size); }
  ini::Sink sink() override {
    return {[](void *context, const char *bytes, std::size_t size) {
              return static_cast<FileReplacement *>(context)->write(bytes, size);
            },
            &file_};
  }
  bool finish() override { return file_.commit(); }
  SystemError error() const override { return file_.error(); }

private:
  const char *path_;
  FileReplacement file_;
};

} // namespace

ExportResult writeIniWordFile(const WordList &list, const char *path, const char *prefix,
                              std::size_t prefixSize, const LentThreads *lent) {
  ReplacedFile destination(path);
  return writeIniTo(list, prefix, prefixSize, destination, lent);
}

} // namespace lexorn
