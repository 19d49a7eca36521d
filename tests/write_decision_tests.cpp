// The decisions of the file layer, on tables of facts and spellings, without
// a file system: which way a target is written, what a refused move leads
// to, and which paths spell one of the process's descriptors.

#include "platform/descriptor_path.h"
#include "platform/write_decision.h"

#include <gtest/gtest.h>

namespace lexorn::testing {
namespace {

using Kind = TargetFacts::Kind;

TEST(WriteDecision, WayFollowsTheFacts) {
  struct Case {
    const char *name;
    TargetFacts facts;
    WriteWay way;
  };
  const Case cases[] = {
      {"nothing there", {Kind::missing, false, false, false, false}, WriteWay::create},
      {"a folder", {Kind::folder, false, false, false, false}, WriteWay::refuseFolder},
      {"a plain file of this process",
       {Kind::regular, false, false, false, false},
       WriteWay::replace},
      {"a second hard link", {Kind::regular, true, false, false, false}, WriteWay::inPlace},
      {"another owner or group", {Kind::regular, false, true, false, false}, WriteWay::inPlace},
      {"attributes, an ACL, streams",
       {Kind::regular, false, false, true, false},
       WriteWay::inPlace},
      {"reached under another name", {Kind::regular, false, false, false, true}, WriteWay::inPlace},
      {"a symbolic link or junction", {Kind::link, false, false, false, false}, WriteWay::inPlace},
      {"a device, FIFO or stream", {Kind::other, false, false, false, false}, WriteWay::inPlace},
  };
  for (const Case &c : cases)
    EXPECT_EQ(chooseWriteWay(c.facts), c.way) << c.name;
}

// A file that was there at the look takes the text itself when the move is
// refused, as it would from fopen(); a name that was free is never written
// through, whatever appeared at it.
TEST(WriteDecision, RefusedMoveWritesOnlyWhatWasLookedAt) {
  EXPECT_EQ(afterRefusedMove(WriteWay::replace), AfterRefusedMove::writeInPlace);
  EXPECT_EQ(afterRefusedMove(WriteWay::create), AfterRefusedMove::fail);
}

TEST(DescriptorPath, OnlyTheSpellingCounts) {
  struct Case {
    const char *path;
    int descriptor;
  };
  const Case cases[] = {
      {"/dev/fd/3", 3},
      {"/dev/fd//3", 3},
      {"//dev/./fd/3", 3},
      {"/proc/self/fd/12", 12},
      {"/proc/thread-self/fd/0", 0},
      {"/proc/self/./fd/4", 4},
      {"/proc/self/fd/../fd/5", 5},
      {"/dev/stdin", 0},
      {"/dev/stdout", 1},
      {"/dev//stderr", 2},
      {"/dev/fd/123456789", 123456789},
      // Not a descriptor's spelling: opened by the system as any path.
      {"dev/fd/3", -1},
      {"./dev/fd/3", -1},
      {"/tmp/report.ini", -1},
      {"/dev/fd/", -1},
      {"/dev/fd/3/", -1},
      {"/dev/fd/3/.", -1},
      {"/dev/fd/03", -1},
      {"/dev/fd/-1", -1},
      {"/dev/fd/3x", -1},
      {"/dev/fd/1234567890", -1},
      {"/dev/fd/3/..", -1},
      {"/proc/1/fd/3", -1},
      {"/proc/self/fdinfo/3", -1},
      {"/dev/stdout2", -1},
      {"/dev/std", -1},
      {"/dev/null", -1},
      {"", -1},
  };
  for (const Case &c : cases)
    EXPECT_EQ(descriptorNamedBy(c.path), c.descriptor) << c.path;
}

} // namespace
} // namespace lexorn::testing
