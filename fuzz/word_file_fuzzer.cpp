// Arbitrary bytes as a word file, loaded in blocks of a size the input picks,
// must give exactly the model's entries.

#include "fuzz_support.h"
#include "wordlist/wordfile/word_file_loader.h"

#include <cstdint>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace lexorn;
  static const std::string path = fuzzing::scratchPath("words.txt");
  static auto list = std::make_unique<WordList>();
  if (size == 0)
    return 0;
  // The first byte picks the block size: small ones put block ends everywhere.
  const std::size_t blockBytes = data[0] == 0 ? kWordFileBlockBytes : data[0] * 13u;
  const std::string file(reinterpret_cast<const char *>(data) + 1, size - 1);
  fuzzing::writeScratch(path, file);

  list->clear();
  if (loadWordFile(*list, path.c_str(), blockBytes) != LoadResult::loaded)
    fuzzing::fail("a readable file did not load");
  if (fuzzing::entriesOf(*list) != testing::ReferenceModel::wordFileEntries(file))
    fuzzing::fail("the entries differ from the model's");
  fuzzing::checkConsistent(*list);
  return 0;
}
