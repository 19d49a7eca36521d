#pragma once

#include "ini_text.h"
#include "wordlist/node.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace lexorn::ini {

// Where the text goes: `write` takes a whole buffer and tells whether it
// went.
struct Sink {
  bool (*write)(void *context, const char *bytes, std::size_t size);
  void *context;
};

// The INI text on its way to its sink, through a buffer of fixed size that
// is written out whenever the next piece does not fit.  The first failed
// write is kept: later pieces are dropped and ok() turns false.
class Output {
public:
  Output(Sink sink, char *buffer, std::size_t capacity, bool mayHoldLineFeed)
      : sink_(sink), buffer_(buffer), capacity_(capacity), mayHoldLineFeed_(mayHoldLineFeed) {}

  bool ok() const { return ok_; }
  bool empty() const { return used_ == 0; }
  std::size_t room() const { return capacity_ - used_; }
  // Where the next bytes go; advance() counts what was put there.
  char *end() { return buffer_ + used_; }
  void advance(std::size_t bytes) { used_ += bytes; }

  void flush() {
    if (ok_ && used_ != 0)
      ok_ = sink_.write(sink_.context, buffer_, used_);
    used_ = 0;
  }

  // For a writer that puts the next text while the last goes out: the
  // buffer's bytes, handed over to be written with writeOut(), while the
  // text goes on in `spare`, a buffer of the same capacity.  The bytes'
  // buffer is the spare one once they are written.
  struct Held {
    char *bytes;
    std::size_t size;
  };
  Held handOver(char *spare) {
    const Held held{buffer_, used_};
    buffer_ = spare;
    used_ = 0;
    return held;
  }
  void writeOut(const Held &held) {
    if (ok_ && held.size != 0)
      ok_ = sink_.write(sink_.context, held.bytes, held.size);
  }

  // Bytes of any length, as they are.
  void put(const char *bytes, std::size_t size) {
    while (size != 0 && ok_) {
      if (room() == 0)
        flush();
      const std::size_t n = size < room() ? size : room();
      std::memcpy(end(), bytes, n);
      advance(n);
      bytes += n;
      size -= n;
    }
  }

  void putLine(const DecimalKey &key, const Node *node) {
    // The longest key, and each entry byte twice where LFs may stand.
    const std::uint64_t most =
        kMostKeyDigits + kLineFrameBytes + std::uint64_t{node->size()} * (mayHoldLineFeed_ ? 2 : 1);
    if (most > room()) {
      flush();
      if (most > room()) {
        putLongLine(key, node);
        return;
      }
    }
    used_ = static_cast<std::size_t>(
        ini::putLine(end(), key, node->data(), node->size(), mayHoldLineFeed_) - buffer_);
  }

private:
  // A line longer than the buffer, in pieces.
  void putLongLine(const DecimalKey &key, const Node *node) {
    char head[16];
    put(head, static_cast<std::size_t>(key.put(head) - head));
    const char *data = node->data();
    const char *dataEnd = data + node->size();
    while (data != dataEnd) {
      const void *lineFeed = mayHoldLineFeed_
                                 ? std::memchr(data, '\n', static_cast<std::size_t>(dataEnd - data))
                                 : nullptr;
      const char *stop = lineFeed != nullptr ? static_cast<const char *>(lineFeed) : dataEnd;
      put(data, static_cast<std::size_t>(stop - data));
      data = stop;
      if (data != dataEnd) {
        put("\r\n", 2);
        ++data;
      }
    }
    put("\"\r\n", 3);
  }

  Sink sink_;
  char *buffer_;
  std::size_t capacity_;
  std::size_t used_ = 0;
  bool mayHoldLineFeed_;
  bool ok_ = true;
};

} // namespace lexorn::ini
