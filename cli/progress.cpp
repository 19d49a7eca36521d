/*
 * Shows the progress of a long step from a thread of its own, so that the working thread only
 * stores what the step is and how far it has come. begin(), advance() and end() change that state
 * under mutex_, and run() wakes at intervals to turn it into a line. Without a terminal no thread
 * is started and these calls return at once.
 */
#include "progress.h"

#include <cstdio>

#if defined(_WIN32)
#include <io.h>
#define LEXORN_ISATTY(fd) _isatty(fd)
#else
#include <unistd.h>
#define LEXORN_ISATTY(fd) isatty(fd)
#endif

namespace lexorn::cli {

namespace {
constexpr auto kQuiet = std::chrono::seconds(1);
constexpr auto kRedraw = std::chrono::milliseconds(250);
} // namespace

Progress::Progress(bool wanted) : enabled_(wanted && LEXORN_ISATTY(2)) {
  // Started in the body, when every member is initialised; drawer_ is declared before several
  // members that run() reads.
  if (enabled_)
    drawer_ = std::thread([this] { run(); });
}

Progress::~Progress() {
  if (!enabled_)
    return;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  drawer_.join();
}

void Progress::begin(const std::string &what, std::uint64_t total) {
  if (!enabled_)
    return;
  const std::lock_guard<std::mutex> lock(mutex_);
  what_ = what;
  total_ = total;
  done_ = 0;
  started_ = std::chrono::steady_clock::now();
  active_ = true;
}

bool Progress::standardInputIsTerminal() { return LEXORN_ISATTY(0) != 0; }

void Progress::advance(std::uint64_t done) {
  if (!enabled_)
    return;
  const std::lock_guard<std::mutex> lock(mutex_);
  done_ = done;
}

// Erasing under the lock that cleared active_ keeps run() from drawing the old step again after
// it.
void Progress::end() {
  if (!enabled_)
    return;
  const std::lock_guard<std::mutex> lock(mutex_);
  active_ = false;
  draw("");
}

void Progress::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    // Releases mutex_ while it waits, which is when the other calls get in.
    wake_.wait_for(lock, kRedraw);
    if (!active_ || std::chrono::steady_clock::now() - started_ < kQuiet)
      continue;
    std::string line = "lexorn: " + what_;
    if (total_ != 0) {
      char figures[64];
      std::snprintf(figures, sizeof figures, ": %.1f of %.1f MiB", done_ / 1048576.0,
                    total_ / 1048576.0);
      line += figures;
    } else if (done_ != 0) {
      char figures[32];
      std::snprintf(figures, sizeof figures, ": %.1f MiB", done_ / 1048576.0);
      line += figures;
    } else {
      line += "...";
    }
    draw(line);
  }
  draw("");
}

// Overwrites the line shown before, spaces covering what the new one does
// not, which every terminal understands.
void Progress::draw(const std::string &line) {
  if (line.empty() && shown_ == 0)
    return;
  std::string text = "\r" + line;
  // From 30 characters to 20, this writes the line, 10 blanks, then the line again to leave the
  // cursor at its end.
  if (line.size() < shown_)
    text += std::string(shown_ - line.size(), ' ') + "\r" + line;
  if (line.empty())
    text += "\r";
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
  shown_ = line.size();
}

} // namespace lexorn::cli
