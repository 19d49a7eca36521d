#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace lexorn::cli {

// One line on standard error that tells what a long step is doing: shown
// only where standard error is a terminal, only once a step has run for a
// second, redrawn a few times a second, and erased when the step ends, so
// that nothing of it is left in the terminal or ever reaches a file or pipe.
class Progress {
public:
  explicit Progress(bool wanted);
  Progress(const Progress &) = delete;
  Progress &operator=(const Progress &) = delete;
  ~Progress();

  // A step begins: `what` names it; `total`, where not 0, is the bytes it
  // will have read when done.
  void begin(const std::string &what, std::uint64_t total = 0);
  // The bytes read so far.
  void advance(std::uint64_t done);
  void end();

  // Whether standard input is a terminal: what the user types there is
  // its own display, which a progress line would only break into.
  static bool standardInputIsTerminal();

private:
  void run();
  void draw(const std::string &line);

  bool enabled_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::thread drawer_;
  bool stopping_ = false;
  bool active_ = false;
  std::string what_;
  std::uint64_t total_ = 0;
  std::uint64_t done_ = 0;
  std::chrono::steady_clock::time_point started_;
  std::size_t shown_ = 0; // characters of the line on the terminal
};

} // namespace lexorn::cli
