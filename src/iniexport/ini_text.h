#pragma once

#include "machine/entry_bytes.h"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

namespace lexorn::ini {

// The INI word-file text: a header line, then `key="entry"` lines.  Every LF
// of the text, line ends and LFs inside entries alike, is written as CR LF.
constexpr char kHeader[] = "[word]\r\n";
constexpr std::size_t kHeaderBytes = sizeof kHeader - 1;
// '=', two quotes, CR LF
constexpr std::size_t kLineFrameBytes = 5;

// A line's key.  No file gets more keys than the result can count
// (INT32_MAX), and 32 bits keep the decimal conversion free of 64-bit
// divisions on 32-bit targets.
using Key = std::uint32_t;
// The digits of the longest key written.
constexpr std::size_t kMostKeyDigits = std::numeric_limits<Key>::digits10 + 1;
static_assert(kMostKeyDigits == 10, "a 32-bit key has at most ten digits");

// Total decimal digits of the keys from, from + 1, ..., from + count - 1.
inline std::uint64_t keyDigits(std::uint64_t from, std::uint64_t count) {
  std::uint64_t total = 0;
  const std::uint64_t to = from + count;
  std::uint64_t low = 0;
  std::uint64_t high = 10;
  for (std::uint64_t digits = 1; low < to; ++digits) {
    const std::uint64_t begin = from > low ? from : low;
    const std::uint64_t end = to < high ? to : high;
    if (begin < end)
      total += (end - begin) * digits;
    low = high;
    high = high > UINT64_MAX / 10 ? UINT64_MAX : high * 10;
  }
  return total;
}

// Bytes of the lines for `count` entries from key `from` on, whose entries
// hold `entryBytes` bytes, `lineFeeds` of them LFs that each gain a CR.
inline std::uint64_t linesBytes(std::uint64_t from, std::uint64_t count, std::uint64_t entryBytes,
                                std::uint64_t lineFeeds) {
  return keyDigits(from, count) + count * kLineFrameBytes + entryBytes + lineFeeds;
}

// A line's key as its decimal digits followed by '=' and the opening quote,
// counted up in place: each line's key costs a copy, not a conversion.
class DecimalKey {
public:
  DecimalKey() : DecimalKey(0) {}
  explicit DecimalKey(Key key) {
    length_ = static_cast<std::size_t>(std::to_chars(text_, text_ + kMostDigits, key).ptr - text_);
    closeText();
  }

  void next() {
    std::size_t i = length_;
    while (i != 0 && text_[i - 1] == '9')
      text_[--i] = '0';
    if (i != 0) {
      ++text_[i - 1];
      return;
    }
    // 9...9 became 0...0: one digit more, a leading 1.
    text_[0] = '1';
    text_[length_++] = '0';
    closeText();
  }

  // The key, '=' and the quote, as text.
  const char *text() const { return text_; }
  std::size_t size() const { return length_ + 2; }

  // Puts the key, '=' and the quote, in two stores that may overlap and that
  // never reach past what they put.
  char *put(char *out) const {
    const std::size_t n = length_ + 2;
    if (n >= 8) {
      std::memcpy(out, text_, 8);
      std::memcpy(out + n - 8, text_ + n - 8, 8);
    } else if (n >= 4) {
      std::memcpy(out, text_, 4);
      std::memcpy(out + n - 4, text_ + n - 4, 4);
    } else {
      std::memcpy(out, text_, 3); // a one-digit key
    }
    return out + n;
  }

  // Keys written fit a Key; a file read back may count on to any 64-bit
  // number.
  static constexpr std::size_t kMostDigits = 20;

private:
  void closeText() {
    text_[length_] = '=';
    text_[length_ + 1] = '"';
  }

  char text_[kMostDigits + 2];
  std::size_t length_;
};

// A whole line for the entry of `size` bytes at `data`; an LF in it gains a
// CR only where `mayHoldLineFeed` says that one may be there.
inline char *putLine(char *out, const DecimalKey &key, const char *data, std::size_t size,
                     bool mayHoldLineFeed) {
  out = key.put(out);
  if (mayHoldLineFeed) {
    for (std::size_t i = 0; i < size; ++i) {
      if (data[i] == '\n')
        *out++ = '\r';
      *out++ = data[i];
    }
  } else {
    copyBytes(out, data, size);
    out += size;
  }
  *out++ = '"';
  *out++ = '\r';
  *out++ = '\n';
  return out;
}

} // namespace lexorn::ini
