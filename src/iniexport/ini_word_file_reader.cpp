// The INI word file read back: the line "[word]", then for each entry, keyed
// from 0 in order, the key, '=', '"', the entry's bytes and '"'.  Lines end
// with CR LF or LF alone.  A line that does not begin with the next key
// continues the entry before it: the writer wrote each LF of an entry as a
// line end, which comes back as one LF.  A continuation that looks like a
// key (digits, '=', '"') is refused, as a key out of order.  So an entry
// that holds a CR at the end of one of its lines, or an LF followed by
// digits, '=' and '"', does not come back as it was; every other entry
// does, byte for byte.

#include "ini_word_file_reader.h"

#include "ini_text.h"
#include "machine/byte_search.h"
#include "platform/input_file.h"
#include "platform/memory.h"

#include <cerrno>
#include <cstring>

namespace lexorn {

namespace {

// The header line without its CR LF, which the line split has taken off.
constexpr std::size_t kHeaderLineBytes = ini::kHeaderBytes - 2;

// Bytes in memory of the library's allocator that grow by doubling and keep
// what they hold.
class GrowingBytes {
public:
  GrowingBytes() = default;
  ~GrowingBytes() { freeBytes(bytes_); }
  GrowingBytes(const GrowingBytes &) = delete;
  GrowingBytes &operator=(const GrowingBytes &) = delete;

  char *data() const { return bytes_; }
  std::size_t size() const { return size_; }
  void clear() { size_ = 0; }
  // Gives the memory back once it holds more than `most` bytes.
  void releaseAbove(std::size_t most) {
    if (capacity_ <= most)
      return;
    freeBytes(bytes_);
    bytes_ = nullptr;
    size_ = capacity_ = 0;
  }
  // Room for `bytes` in all, at least `first` at the first growth; false
  // when memory runs out, with what is held kept.
  bool reserve(std::size_t bytes, std::size_t first) {
    if (bytes <= capacity_)
      return true;
    std::size_t capacity = capacity_ == 0 ? first : capacity_;
    while (capacity < bytes)
      capacity *= 2;
    char *larger = static_cast<char *>(reallocateBytes(bytes_, capacity));
    if (larger == nullptr)
      return false;
    bytes_ = larger;
    capacity_ = capacity;
    return true;
  }
  bool append(const char *bytes, std::size_t size) {
    if (size == 0)
      return true;
    if (!reserve(size_ + size, 256))
      return false;
    std::memcpy(bytes_ + size_, bytes, size);
    size_ += size;
    return true;
  }
  // The first `size` bytes count as held.
  void setSize(std::size_t size) { size_ = size; }
  // The last byte dropped.
  void dropLast() { --size_; }

private:
  char *bytes_ = nullptr;
  std::size_t size_ = 0, capacity_ = 0;
};

// Reads the file in blocks, a line at a time.  A line that a block cuts is
// carried to the front of the buffer for the next one while it is short;
// a longer one is taken as far as it goes, its value moved into a buffer of
// its own that the next blocks add to, so that the reader holds no more
// than a block and the entry it reads.
class EntryReader {
public:
  EntryReader(WordList &list, std::size_t blockBytes) : list_(list), blockBytes_(blockBytes) {}

  IniReadResult readAll(InputFile &file) {
    std::size_t carried = 0;
    bool ended = false;
    while (!ended) {
      buffer_.setSize(carried);
      if (!buffer_.reserve(carried + blockBytes_, 2 * blockBytes_))
        return {IniReadResult::outOfMemory, ENOMEM};
      std::size_t got = 0;
      if (!file.read(buffer_.data() + carried, blockBytes_, got))
        return {IniReadResult::readError, file.error()};
      ended = file.atEnd();
      const char *at = buffer_.data();
      const char *end = at + carried + got;
      if (lineNumber_ == 0) {
        if (static_cast<std::size_t>(end - at) < ini::kHeaderBytes && !ended) {
          carried = static_cast<std::size_t>(end - at);
          continue;
        }
        if (!beginsWithTheHeader(at, end, ended))
          return malformed(1, beginsWithAByteOrderMark(at, end) ? kByteOrderMarkFirst
                                                                : "the first line is not [word]");
      }
      if (lineGoesOn_)
        at = takeRestOfLine(at, end, ended);
      const char *rest = takeLines(at, end, ended);
      if (failure_.kind != IniReadResult::loaded)
        return failure_;
      // What stays of the buffer is the cut line; an entry still open keeps
      // its own copy of its text.
      if (open_ && !owned_ && !own())
        return failure_;
      carried = static_cast<std::size_t>(end - rest);
      std::memmove(buffer_.data(), rest, carried);
    }
    if (lineNumber_ == 0)
      return malformed(1, "the first line is not [word]");
    if (open_)
      finishEntry();
    return failure_;
  }

private:
  // Enough of a cut line to tell a key from a continuation: the longest key,
  // '=' and '"'.
  static constexpr std::size_t kLongestCarriedLine = ini::DecimalKey::kMostDigits + 2;

  static constexpr const char *kByteOrderMarkFirst =
      "the first line is not [word]: the file begins with a byte order mark";

  // UTF-8's, which an editor may put first.
  static bool beginsWithAByteOrderMark(const char *at, const char *end) {
    return end - at >= 3 && std::memcmp(at, "\xEF\xBB\xBF", 3) == 0;
  }

  // Whether the file begins with the header line, told from its first
  // bytes, so that a file of another kind is refused before it is read on.
  static bool beginsWithTheHeader(const char *at, const char *end, bool ended) {
    const auto size = static_cast<std::size_t>(end - at);
    const std::size_t name = kHeaderLineBytes;
    if (size < ini::kHeaderBytes && ended)
      return true; // a short file is judged by its one line
    return size > name && std::memcmp(at, ini::kHeader, name) == 0 &&
           (at[name] == '\n' || (at[name] == '\r' && size > name + 1 && at[name + 1] == '\n'));
  }

  // Every whole line in [at, end), and at the end of the file the last one
  // too; returns where the cut line begins.
  const char *takeLines(const char *at, const char *end, bool ended) {
    while (at < end && failure_.kind == IniReadResult::loaded) {
      const char *lf = findByte(at, static_cast<std::size_t>(end - at), '\n');
      if (lf == nullptr && !ended) {
        if (!tellsWhatItIs(at, static_cast<std::size_t>(end - at)))
          break;
        takeBeginningOfLine(at, static_cast<std::size_t>(end - at));
        return end;
      }
      const char *stop = lf != nullptr ? lf : end;
      std::size_t size = static_cast<std::size_t>(stop - at);
      if (size != 0 && at[size - 1] == '\r')
        --size;
      takeLine(at, size);
      at = lf != nullptr ? lf + 1 : end;
    }
    return at;
  }

  void takeLine(const char *line, std::size_t size) {
    if (++lineNumber_ == 1) {
      if (size != kHeaderLineBytes || std::memcmp(line, ini::kHeader, size) != 0)
        failure_ = malformed(1, beginsWithAByteOrderMark(line, line + size)
                                    ? kByteOrderMarkFirst
                                    : "the first line is not [word]");
      return;
    }
    // The key due, without its '"'.
    const std::size_t digitsAndEquals = key_.size() - 1;
    if (size >= key_.size() && std::memcmp(line, key_.text(), key_.size()) == 0) {
      if (open_ && !finishEntry())
        return;
      startEntry(line + key_.size(), size - key_.size());
      key_.next();
    } else if (looksLikeAKey(line, size)) {
      failure_ = malformed(lineNumber_, "a key out of order");
      failure_.dueKey.assign(key_.text(), digitsAndEquals - 1);
    } else if (!open_ && size >= digitsAndEquals &&
               std::memcmp(line, key_.text(), digitsAndEquals) == 0) {
      failure_ = malformed(lineNumber_, "the value does not begin with a double quote");
    } else if (open_) {
      continueEntry(line, size);
    } else {
      failure_ = malformed(lineNumber_, "a line before the entry keyed 0");
    }
  }

  // A line that goes on past the block: taken as a line of its own, long
  // enough to tell what it is, its bytes moved into the entry's buffer,
  // which the rest of the line joins.
  void takeBeginningOfLine(const char *line, std::size_t size) {
    takeLine(line, size);
    if (failure_.kind != IniReadResult::loaded)
      return;
    if (!open_) { // the header, which is short
      failure_ = malformed(1, "the first line is not [word]");
      return;
    }
    lineGoesOn_ = owned_ || own();
  }

  // The rest of a line that an earlier block began: up to its LF, its CR
  // dropped; returns where the next line begins.
  const char *takeRestOfLine(const char *at, const char *end, bool ended) {
    const char *lf = findByte(at, static_cast<std::size_t>(end - at), '\n');
    const char *stop = lf != nullptr ? lf : end;
    if (!appendJoined(at, static_cast<std::size_t>(stop - at)))
      return end;
    if (lf == nullptr && !ended)
      return end;
    lineGoesOn_ = false;
    if (joined_.size() != 0 && joined_.data()[joined_.size() - 1] == '\r')
      joined_.dropLast();
    return lf != nullptr ? lf + 1 : end;
  }

  // Whether the beginning of a line tells a key from a continuation: the
  // next key's length, and the two bytes after its digits however many.
  static bool tellsWhatItIs(const char *line, std::size_t size) {
    if (size <= kLongestCarriedLine)
      return false;
    std::size_t digits = 0;
    while (digits < size && line[digits] >= '0' && line[digits] <= '9')
      ++digits;
    return digits + 1 < size;
  }

  // Digits, '=' and '"': a key line, which cannot continue an entry.
  static bool looksLikeAKey(const char *line, std::size_t size) {
    std::size_t digits = 0;
    while (digits < size && line[digits] >= '0' && line[digits] <= '9')
      ++digits;
    return digits != 0 && size - digits >= 2 && line[digits] == '=' && line[digits + 1] == '"';
  }

  void startEntry(const char *value, std::size_t size) {
    open_ = true;
    owned_ = false;
    lastLine_ = lineNumber_;
    value_ = value;
    valueSize_ = size;
  }

  // The entry's text so far, moved into a buffer of its own.
  bool own() {
    owned_ = true;
    joined_.clear();
    return appendJoined(value_, valueSize_);
  }

  // A second line of the same entry, joined to the first by LF.
  void continueEntry(const char *line, std::size_t size) {
    lastLine_ = lineNumber_;
    const char lf = '\n';
    if ((owned_ || own()) && appendJoined(&lf, 1))
      appendJoined(line, size);
  }

  bool appendJoined(const char *bytes, std::size_t size) {
    if (joined_.append(bytes, size))
      return true;
    failure_ = {IniReadResult::outOfMemory, ENOMEM};
    return false;
  }

  // The entry ends with the quote that closes its last line.
  bool finishEntry() {
    open_ = false;
    const char *bytes = owned_ ? joined_.data() : value_;
    const std::size_t size = owned_ ? joined_.size() : valueSize_;
    if (size == 0 || bytes[size - 1] != '"') {
      failure_ = malformed(lastLine_, "the value has no closing quote");
      return false;
    }
    // Only an entry of several lines holds an LF.
    const bool appended =
        owned_ ? list_.append(bytes, size - 1) : list_.appendLine(bytes, size - 1);
    if (!appended)
      failure_ = {IniReadResult::outOfMemory, ENOMEM};
    // A long entry's copy is not kept for the next, which is likely short.
    joined_.releaseAbove(blockBytes_);
    return appended;
  }

  static IniReadResult malformed(std::size_t line, const char *reason) {
    return {IniReadResult::malformed, 0, line, reason};
  }

  WordList &list_;
  const std::size_t blockBytes_;
  GrowingBytes buffer_; // the block read, behind the line the last one cut
  std::size_t lineNumber_ = 0;
  ini::DecimalKey key_; // the next key
  bool open_ = false;
  bool owned_ = false;      // the open entry's text is in joined_
  bool lineGoesOn_ = false; // the last line taken goes on in the next block
  std::size_t lastLine_ = 0;
  const char *value_ = nullptr;
  std::size_t valueSize_ = 0;
  GrowingBytes joined_;
  IniReadResult failure_{IniReadResult::loaded};
};

} // namespace

namespace {

// A failure part-way, or the unwind of a cancelled thread, leaves the list
// as it was.
IniReadResult readFrom(WordList &list, InputFile &file, std::size_t blockBytes) {
  struct Undo {
    WordList &list;
    const WordList::Mark mark;
    bool keep = false;
    ~Undo() {
      if (!keep)
        list.rollback(mark);
    }
  } undo{list, list.mark()};
  const IniReadResult result = EntryReader(list, blockBytes).readAll(file);
  undo.keep = result.kind == IniReadResult::loaded;
  return result;
}

} // namespace

IniReadResult readIniWordFile(WordList &list, const char *path, std::size_t blockBytes) {
  InputFile file;
  if (!file.open(path))
    return {IniReadResult::cannotOpen, file.error()};
  return readFrom(list, file, blockBytes);
}

IniReadResult readIniStandardInput(WordList &list) {
  InputFile file;
  file.openStandardInput();
  return readFrom(list, file, kIniReadBlockBytes);
}

} // namespace lexorn
