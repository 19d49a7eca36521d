/*
 * Adapts a plain write callback to the destination interface that writeIniTo() drives, so the text
 * goes out piece by piece without a file behind it.
 */
#include "ini_text_output.h"

namespace lexorn {

namespace {

// A caller's sink, which has nothing to open or finish.
class CallersSink final : public IniDestination {
public:
  explicit CallersSink(const TextSink &to) : to_(to) {}
  bool open(std::uint64_t) override { return true; }
  ini::Sink sink() override {
    // Captures nothing, so it converts to the plain function pointer in ini::Sink; the object
    // arrives through `context`.
    return {[](void *context, const char *bytes, std::size_t size) {
              auto *self = static_cast<CallersSink *>(context);
              const int error = self->to_.write(self->to_.context, bytes, size);
              // ini::Output sees only true or false, so the number is kept here for error(); it
              // writes nothing after a failure, so the first one stays.
              if (error != 0)
                self->failure_ = error;
              return error == 0;
            },
            this};
  }
  bool finish() override { return failure_ == 0; }
  SystemError error() const override { return failure_; }

private:
  const TextSink &to_;
  int failure_ = 0;
};

} // namespace

ExportResult writeIniText(const WordList &list, const char *prefix, std::size_t prefixSize,
                          const TextSink &sink, const LentThreads *lent) {
  CallersSink destination(sink);
  return writeIniTo(list, prefix, prefixSize, destination, lent);
}

} // namespace lexorn
