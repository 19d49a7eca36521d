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

constexpr std::size_t kReadBlockBytes = std::size_t{1} << 20;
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
  // Room for `bytes` in all, at least `first` at the first growth; false
  // when memory runs out, with what is held kept.
  bool reserve(std::size_t bytes, std::size_t first) {
    if (bytes <= capacity_)
      return true;
    std::size_t capacity = capacity_ == 0 ? first : capacity_;
    while (capacity < bytes)
      capacity *= 2;
    char *larger = static_cast<char *>(allocateBytes(capacity));
    if (larger == nullptr)
      return false;
    if (size_ != 0)
      std::memcpy(larger, bytes_, size_);
    freeBytes(bytes_);
    bytes_ = larger;
    capacity_ = capacity;
    return true;
  }
  bool append(const char *bytes, std::size_t size) {
    if (!reserve(size_ + size, 256))
      return false;
    std::memcpy(bytes_ + size_, bytes, size);
    size_ += size;
    return true;
  }
  // The first `size` bytes count as held.
  void setSize(std::size_t size) { size_ = size; }

private:
  char *bytes_ = nullptr;
  std::size_t size_ = 0, capacity_ = 0;
};

// Reads the file in blocks, a line at a time.  The line that a block cuts
// is carried to the front of the buffer for the next one.
class EntryReader {
public:
  explicit EntryReader(WordList &list) : list_(list) {}

  IniReadResult readAll(InputFile &file) {
    std::size_t carried = 0;
    bool ended = false;
    while (!ended) {
      buffer_.setSize(carried);
      if (!buffer_.reserve(carried + kReadBlockBytes, 2 * kReadBlockBytes))
        return {IniReadResult::outOfMemory, ENOMEM};
      std::size_t got = 0;
      if (!file.read(buffer_.data() + carried, kReadBlockBytes, got))
        return {IniReadResult::readError, file.error()};
      ended = file.atEnd();
      const char *end = buffer_.data() + carried + got;
      const char *rest = takeLines(buffer_.data(), end, ended);
      if (failure_.kind != IniReadResult::loaded)
        return failure_;
      // What stays of the buffer is the cut line; an entry still open keeps
      // its own copy of its text.
      if (open_ && !owned_)
        own();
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
  // Every whole line in [at, end), and at the end of the file the last one
  // too; returns where the cut line begins.
  const char *takeLines(const char *at, const char *end, bool ended) {
    while (at < end && failure_.kind == IniReadResult::loaded) {
      const char *lf = findByte(at, static_cast<std::size_t>(end - at), '\n');
      if (lf == nullptr && !ended)
        break;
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
        failure_ = malformed(1, "the first line is not [word]");
      return;
    }
    if (size >= key_.size() && std::memcmp(line, key_.text(), key_.size()) == 0) {
      if (open_ && !finishEntry())
        return;
      startEntry(line + key_.size(), size - key_.size());
      key_.next();
    } else if (looksLikeAKey(line, size)) {
      failure_ = malformed(lineNumber_, "a key out of order");
    } else if (open_) {
      continueEntry(line, size);
    } else {
      failure_ = malformed(lineNumber_, "a line before the entry keyed 0");
    }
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
    return appended;
  }

  static IniReadResult malformed(std::size_t line, const char *reason) {
    return {IniReadResult::malformed, 0, line, reason};
  }

  WordList &list_;
  GrowingBytes buffer_; // the block read, behind the line the last one cut
  std::size_t lineNumber_ = 0;
  ini::DecimalKey key_; // the next key
  bool open_ = false;
  bool owned_ = false; // the open entry's text is in joined_
  std::size_t lastLine_ = 0;
  const char *value_ = nullptr;
  std::size_t valueSize_ = 0;
  GrowingBytes joined_;
  IniReadResult failure_{IniReadResult::loaded};
};

} // namespace

IniReadResult readIniWordFile(WordList &list, const char *path) {
  InputFile file;
  if (!file.open(path))
    return {IniReadResult::cannotOpen, file.error()};
  // A failure part-way, or the unwind of a cancelled thread, leaves the list
  // as it was.
  struct Undo {
    WordList &list;
    const WordList::Mark mark;
    bool keep = false;
    ~Undo() {
      if (!keep)
        list.rollback(mark);
    }
  } undo{list, list.mark()};
  const IniReadResult result = EntryReader(list).readAll(file);
  undo.keep = result.kind == IniReadResult::loaded;
  return result;
}

} // namespace lexorn
