#pragma once

#include "wordlist/word_list.h"

#include <cstddef>

// Sizes of the sort, the segments and the lanes so small that a few entries
// reach every path; the tests choose among them.  Where distributeFrom is zero, a
// list that fits the scratch is distributed or sorted whole by how it spreads.
namespace lexorn::testing::tunings {

constexpr std::size_t kNever = ~std::size_t{0};

// What every small tuning shares: no short cut past the radix sort for short
// lists, and segments of any length.
inline ListTuning small() {
  ListTuning tuning;
  tuning.mergeSortBelow = 0;
  tuning.segmentLeast = 1;
  return tuning;
}

inline ListTuning tiny() {
  ListTuning tuning = small();
  tuning.bucketCapacity = 3;
  tuning.distributeAgainAbove = 2;
  tuning.insertionLength = 2;
  tuning.keyReloads = 1;
  tuning.wholeKeysFrom = 3;
  tuning.wideDigitsFrom = 4;
  tuning.runLength = 2;
  tuning.fanIn = 3;
  tuning.segments = 3;
  tuning.lanes = 2;
  tuning.batchBelow = 2;
  tuning.batchMost = 3;
  return tuning;
}

// Runs of one node, ties merged at once, one lane.
inline ListTuning singleNodeRuns() {
  ListTuning tuning = small();
  tuning.bucketCapacity = 5;
  tuning.distributeAgainAbove = 5;
  tuning.insertionLength = 1;
  tuning.keyReloads = 0;
  tuning.wholeKeysFrom = kNever;
  tuning.wideDigitsFrom = kNever;
  tuning.runLength = 1;
  tuning.fanIn = 2;
  tuning.segments = 1;
  tuning.lanes = 1;
  return tuning;
}

inline ListTuning unevenSizes() {
  ListTuning tuning = small();
  tuning.bucketCapacity = 7;
  tuning.distributeAgainAbove = 4;
  tuning.insertionLength = 3;
  tuning.keyReloads = 2;
  tuning.wholeKeysFrom = 5;
  tuning.wideDigitsFrom = 6;
  tuning.runLength = 4;
  tuning.fanIn = 5;
  tuning.segments = 7;
  tuning.lanes = 3;
  tuning.batchBelow = 0;
  return tuning;
}

inline ListTuning manySegments() {
  ListTuning tuning = small();
  tuning.bucketCapacity = 40;
  tuning.distributeAgainAbove = 9;
  tuning.insertionLength = 4;
  tuning.keyReloads = 1;
  tuning.wholeKeysFrom = 6;
  tuning.wideDigitsFrom = 6;
  tuning.runLength = 2;
  tuning.fanIn = 2;
  tuning.segments = 50;
  tuning.lanes = 4;
  tuning.batchBelow = 4;
  tuning.batchMost = 9;
  tuning.distributeFrom = 0;
  tuning.runAbove = 12;
  return tuning;
}

inline ListTuning oneSegment() {
  ListTuning tuning = small();
  tuning.bucketCapacity = 2;
  tuning.distributeAgainAbove = 0;
  tuning.insertionLength = 1;
  tuning.keyReloads = 3;
  tuning.wholeKeysFrom = 2;
  tuning.wideDigitsFrom = kNever;
  tuning.runLength = 2;
  tuning.fanIn = 2;
  tuning.segments = 1;
  tuning.lanes = 1;
  return tuning;
}

inline ListTuning fewSegments() {
  ListTuning tuning = small();
  tuning.bucketCapacity = 30;
  tuning.distributeAgainAbove = 30;
  tuning.insertionLength = 8;
  tuning.keyReloads = 2;
  tuning.wholeKeysFrom = kNever;
  tuning.wideDigitsFrom = kNever;
  tuning.runLength = 4;
  tuning.fanIn = 4;
  tuning.segments = 30;
  tuning.lanes = 4;
  tuning.distributeFrom = 0;
  return tuning;
}

// The merge sort alone, as where the scratch cannot be had.
inline ListTuning mergeOnly() {
  ListTuning tuning = small();
  tuning.bucketCapacity = 64;
  tuning.distributeAgainAbove = 16;
  tuning.insertionLength = 16;
  tuning.keyReloads = 4;
  tuning.wholeKeysFrom = 20;
  tuning.wideDigitsFrom = 30;
  tuning.runLength = 4;
  tuning.fanIn = 5;
  tuning.segments = 7;
  tuning.lanes = 3;
  tuning.mergeSortOnly = true;
  return tuning;
}

// Sorts in parts from any length, where threads are lent: buckets small
// enough that a few thousand entries fill both tables and the run merges.
inline ListTuning inParts() {
  ListTuning tuning = small();
  tuning.bucketCapacity = 64;
  tuning.distributeAgainAbove = 16;
  tuning.runAbove = 32;
  tuning.batchBelow = 4;
  tuning.batchMost = 32;
  tuning.segments = 40;
  tuning.partsFrom = 0;
  return tuning;
}

} // namespace lexorn::testing::tunings
