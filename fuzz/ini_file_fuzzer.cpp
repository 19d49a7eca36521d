// Arbitrary bytes as an INI word file, read in blocks of a size the input
// picks.  A file that reads must give the same entries in any block size,
// and what the writer makes of them must read back to the same bytes when
// written again; a file that does not read must leave the list as it was.

#include "fuzz_support.h"
#include "iniexport/ini_word_file_reader.h"
#include "iniexport/ini_word_file_writer.h"

#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace lexorn;
  static const std::string path = fuzzing::scratchPath("words.ini");
  static const std::string written = fuzzing::scratchPath("written.ini");
  static const std::string again = fuzzing::scratchPath("again.ini");
  static auto list = std::make_unique<WordList>();
  static auto other = std::make_unique<WordList>();
  if (size == 0)
    return 0;
  // The first byte picks the block size: small ones put block ends everywhere.
  const std::size_t blockBytes = data[0] == 0 ? kIniReadBlockBytes : data[0];
  const std::string file(reinterpret_cast<const char *>(data) + 1, size - 1);
  fuzzing::writeScratch(path, file);

  list->clear();
  if (!list->append("kept", 4))
    fuzzing::fail("out of memory");
  const IniReadResult read = readIniWordFile(*list, path.c_str(), blockBytes);
  fuzzing::checkConsistent(*list);
  other->clear();
  const IniReadResult whole = readIniWordFile(*other, path.c_str());
  if (whole.kind != read.kind || whole.line != read.line)
    fuzzing::fail("the block size changed the result");
  if (read.kind != IniReadResult::loaded) {
    if (read.kind != IniReadResult::malformed ||
        fuzzing::entriesOf(*list) != std::vector<std::string>{"kept"})
      fuzzing::fail("a refused file changed the list");
    return 0;
  }
  std::vector<std::string> entries = fuzzing::entriesOf(*list);
  entries.erase(entries.begin());
  if (fuzzing::entriesOf(*other) != entries)
    fuzzing::fail("the block size changed the entries");

  // The round trip: write, read, write again.
  if (writeIniWordFile(*other, written.c_str(), "", 0).kind == ExportResult::emptyList)
    return 0;
  other->clear();
  if (readIniWordFile(*other, written.c_str(), blockBytes).kind != IniReadResult::loaded)
    fuzzing::fail("the writer's own file did not read back");
  if (writeIniWordFile(*other, again.c_str(), "", 0).kind != ExportResult::written)
    fuzzing::fail("the read-back list did not write");
  if (fuzzing::readScratch(written) != fuzzing::readScratch(again))
    fuzzing::fail("the second write differs from the first");
  return 0;
}
