// The input is a program of operations on the process-wide list, with their
// arguments and files, and occasional injected allocation failures.  Every
// result code, every written file and the list after every step must match
// the model; a failed step must leave the list as it was.

#include "fuzz_support.h"
#include "iniexport/ini_word_file_writer.h"
#include "lexorn.h"
#include "platform/faults.h"
#include "support/test_threads.h"
#include "surface/word_list_instance.h"

#include <cstdint>

namespace {

using lexorn::testing::ReferenceModel;

class Program {
public:
  Program(const std::uint8_t *data, std::size_t size) : at_(data), end_(data + size) {}
  bool done() const { return at_ == end_; }
  unsigned byte() { return at_ == end_ ? 0 : *at_++; }
  // A length byte, then that many bytes (NULs included).
  std::string bytes() {
    std::size_t length = byte();
    if (length > 200)
      length = (length - 200) * 100; // now and then a long one
    std::string result;
    while (length-- != 0 && at_ != end_)
      result += static_cast<char>(*at_++);
    return result;
  }

private:
  const std::uint8_t *at_;
  const std::uint8_t *end_;
};

std::string cString(const std::string &bytes) { return bytes.substr(0, bytes.find('\0')); }

// What a byte of the program asks for, by its value modulo kOperations.
enum Operation : unsigned {
  kAppend,
  kAppendFromFile,
  kSort,
  kUnique,
  kClear,
  kMakeLexorn,
  kFailAnAllocation,
  kAppendMissingFile,
  kRetune,
  kSortInParts,
  kUniqueInParts,
  kMakeLexornInParts,
  kOperations
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace lexorn;
  static const std::string wordFile = fuzzing::scratchPath("ops-words.txt");
  static const std::string iniFile = fuzzing::scratchPath("ops-out.ini");
  static const std::string missing = fuzzing::scratchPath("no/such/file");
  faults::reset();
  ::clear();
  wordList().tuning() = ListTuning{};
  ReferenceModel model;
  Program program(data, size);

  while (!program.done()) {
    const unsigned op = program.byte() % kOperations;
    const long allocationsBefore = faults::plan().allocations;
    const std::vector<std::string> before = model.entries;
    long result = 0;
    long expected = 0;
    switch (op) {
    case kAppend: {
      const std::string text = cString(program.bytes());
      result = ::append(text.c_str());
      expected = 1;
      model.entries.push_back(text);
      break;
    }
    case kAppendFromFile: {
      const std::string file = program.bytes();
      fuzzing::writeScratch(wordFile, file);
      result = ::appendFromFile(wordFile.c_str());
      expected = 1;
      model.appendFile(file);
      break;
    }
    case kSort:
      result = ::sort();
      expected = 1;
      model.sort();
      break;
    case kUnique:
      result = ::unique();
      expected = 1;
      model.unique();
      break;
    case kClear:
      result = ::clear();
      expected = 1;
      model.entries.clear();
      break;
    case kSortInParts: {
      testing::TestThreads inTurn(2 + program.byte() % 8, false);
      const LentThreads lent = inTurn.lent();
      wordList().sort(&lent);
      result = expected = 1;
      model.sort();
      break;
    }
    case kUniqueInParts: {
      testing::TestThreads inTurn(2 + program.byte() % 8, false);
      const LentThreads lent = inTurn.lent();
      wordList().unique(&lent);
      result = expected = 1;
      model.unique();
      break;
    }
    case kMakeLexorn:
    case kMakeLexornInParts: {
      const std::string prefix = cString(program.bytes());
      fuzzing::writeScratch(iniFile, "untouched");
      std::string text;
      expected = model.iniFile(prefix, text);
      if (op == kMakeLexorn) {
        result = ::makeLexorn(iniFile.c_str(), prefix.c_str());
      } else {
        testing::TestThreads inTurn(2 + program.byte() % 8, false);
        const LentThreads lent = inTurn.lent();
        const ExportResult written =
            writeIniWordFile(wordList(), iniFile.c_str(), prefix.data(), prefix.size(), &lent);
        result = written.kind == ExportResult::written           ? static_cast<long>(written.count)
                 : written.kind == ExportResult::nothingSelected ? 0
                                                                 : -1;
      }
      const bool failedOnPurpose = result == -1 && faults::plan().failAllocation != 0 &&
                                   faults::plan().allocations >= faults::plan().failAllocation;
      const std::string written = fuzzing::readScratch(iniFile);
      if (!failedOnPurpose && written != (expected > 0 ? text : std::string("untouched")))
        fuzzing::fail("the INI word file differs from the model's");
      if (failedOnPurpose && written != "untouched")
        fuzzing::fail("a failed makeLexorn touched the file");
      break;
    }
    case kFailAnAllocation: // one of the next few allocations fails
      faults::plan().failAllocation = faults::plan().allocations + 1 + program.byte() % 4;
      continue;
    case kAppendMissingFile:
      result = ::appendFromFile(missing.c_str());
      expected = 0;
      break;
    case kRetune: {
      ListTuning &tuning = wordList().tuning();
      tuning.bucketCapacity = 1 + program.byte() % 12;
      tuning.insertionLength = program.byte() % 5;
      tuning.keyReloads = program.byte() % 3;
      tuning.wholeKeysFrom = program.byte() % 8;
      tuning.wideDigitsFrom = program.byte() % 12;
      tuning.mergeSortBelow = program.byte() % 4;
      tuning.segmentLeast = 1 + program.byte() % 3;
      tuning.mergeSortOnly = program.byte() % 8 == 0;
      tuning.runLength = 1 + program.byte() % 9;
      tuning.fanIn = 2 + program.byte() % 5;
      tuning.segments = 1 + program.byte() % 6;
      tuning.lanes = 1 + program.byte() % 4;
      tuning.writeBufferBytes = 16 + program.byte() % 64;
      tuning.partsFrom = program.byte() % 64;
      tuning.stretchLeast = 1 + program.byte() % 32;
      continue;
    }
    }

    faults::Plan &plan = faults::plan();
    const bool injected = plan.failAllocation != 0 && plan.allocations >= plan.failAllocation &&
                          allocationsBefore < plan.failAllocation;
    if (injected && (op == kSort || op == kSortInParts || op == kUniqueInParts)) {
      // Without its scratch, or its parts' blocks, a sort takes another way
      // to the same order, and unique() thins on this thread alone.
      plan.failAllocation = 0;
      if (result != expected)
        fuzzing::fail("sort or unique without its blocks did not return 1");
    } else if (injected) {
      // The step failed on purpose: its failure code, and nothing changed.
      plan.failAllocation = 0;
      const long failure = op == kMakeLexorn || op == kMakeLexornInParts ? -1 : 0;
      // The second buffer of a write on lent threads is only for speed:
      // without it the write goes on one buffer at a time.
      const bool doneWithout = op == kMakeLexornInParts && result == expected;
      if (result != failure && !doneWithout)
        fuzzing::fail("an allocation failed but the result did not say so");
      if (op != kMakeLexorn && op != kMakeLexornInParts)
        model.entries = before;
    } else if (result != expected) {
      fuzzing::fail("a result code differs from the model's");
    }
    // sort asks for one block of scratch, and one more to merge appended
    // entries into a sorted list; unique and clear ask for nothing.
    if ((op == kSort || op == kUnique || op == kClear) &&
        plan.allocations - allocationsBefore > (op == kSort ? 2 : 0))
      fuzzing::fail("sort, unique or clear allocated memory");
    if (fuzzing::entriesOf(wordList()) != model.entries)
      fuzzing::fail("the list differs from the model's");
    fuzzing::checkConsistent(wordList());
  }
  ::clear();
  return 0;
}
