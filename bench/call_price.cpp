#include "harness.h"
#include "scenarios.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace lexorn::bench {

// Scenario D: every line of the workload through append(), one call each,
// from one thread; twice, the second time after clear(), and each time per
// call.  This is the path where the cost of each call's entry and exit shows.
bool callPrice(const Settings &settings, const std::string &input) {
  std::ifstream in(input, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!text.empty() && text.back() != '\n')
    text += '\n';
  std::vector<const char *> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    text[end] = '\0';
    lines.push_back(text.data() + at);
    at = end + 1;
  }
  const Summary s = measure(settings.runs, [&] {
    return inChild([&](Steps &steps) {
      bool ok = true;
      for (int pass = 0; pass < 2; ++pass) {
        ok = timed(steps,
                   [&] {
                     std::int32_t all = 1;
                     for (const char *line : lines)
                       all &= ::append(line);
                     return all == 1;
                   }) &&
             ok;
        ok = ::clear() == 1 && ok;
      }
      return ok;
    });
  });
  const double perCall = 1e9 / static_cast<double>(lines.size());
  std::printf("\nScenario D: %zu calls of append, one thread, median of %d runs\n", lines.size(),
              settings.runs);
  std::printf("  ns per call: %.1f on a fresh list, %.1f after clear\n", s.steps[0] * perCall,
              s.steps[1] * perCall);
  return s.ok;
}

} // namespace lexorn::bench
