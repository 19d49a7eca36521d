// The decisions of the file layer, on tables of facts and spellings, without
// a file system: which way a target is written, which step follows each
// outcome of another, and which paths spell one of the process's
// descriptors.

#include "platform/descriptor_path.h"
#include "platform/write_plan.h"

#include <gtest/gtest.h>

namespace lexorn::testing {
namespace {

using Kind = TargetFacts::Kind;

TEST(WritePlan, WayFollowsTheFacts) {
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

// Every step and outcome, for a name that was free at the look (create)
// and for a file that was there (replace): a file that was there takes the
// text itself wherever the new file cannot replace it, as it would from
// fopen(); a name that was free is never written through.
TEST(WritePlan, EveryTransition) {
  using S = WriteStep;
  constexpr std::size_t kOutcomes = 7;
  const StepOutcome outcomes[kOutcomes] = {
      StepOutcome::ok,   StepOutcome::refused, StepOutcome::busy, StepOutcome::changed,
      StepOutcome::gone, StepOutcome::noRoom,  StepOutcome::other};
  struct Row {
    WriteStep step;
    // After ok, refused, busy, changed, gone, noRoom, other.
    WriteStep create[kOutcomes];
    WriteStep replace[kOutcomes];
  };
  constexpr S F = S::fail;
  const Row rows[] = {
      {S::createTemporary,
       {S::finishTemporary, S::openInPlace, F, F, F, S::openInPlace, F},
       {S::finishTemporary, S::openInPlace, F, F, F, S::openInPlace, F}},
      {S::openInPlace, {S::finishInPlace, F, F, F, F, F, F}, {S::finishInPlace, F, F, F, F, F, F}},
      {S::finishTemporary,
       {S::moveTemporary, F, F, F, F, F, F},
       {S::moveTemporary, S::copyInPlace, F, F, F, F, F}},
      {S::moveTemporary,
       {S::syncFolder, F, F, F, S::restoreTarget, F, F},
       {S::syncFolder, S::copyInPlace, S::copyInPlace, S::copyInPlace, S::restoreTarget, F, F}},
      {S::syncFolder, {S::done, F, F, F, F, F, F}, {S::done, F, F, F, F, F, F}},
      {S::copyInPlace, {S::done, F, F, F, F, F, F}, {S::done, F, F, F, F, F, F}},
      {S::restoreTarget,
       {S::done, S::keepTemporary, S::keepTemporary, S::keepTemporary, S::keepTemporary,
        S::keepTemporary, S::keepTemporary},
       {S::done, S::keepTemporary, S::keepTemporary, S::keepTemporary, S::keepTemporary,
        S::keepTemporary, S::keepTemporary}},
      {S::finishInPlace, {S::done, F, F, F, F, F, F}, {S::done, F, F, F, F, F, F}},
  };
  for (const Row &row : rows)
    for (std::size_t o = 0; o < kOutcomes; ++o) {
      EXPECT_EQ(nextStep(WriteWay::create, row.step, outcomes[o]), row.create[o])
          << "create, step " << static_cast<int>(row.step) << ", outcome " << o;
      EXPECT_EQ(nextStep(WriteWay::replace, row.step, outcomes[o]), row.replace[o])
          << "replace, step " << static_cast<int>(row.step) << ", outcome " << o;
      // Written in place from the start, only the in-place steps are met.
      if (row.step == S::openInPlace || row.step == S::finishInPlace) {
        EXPECT_EQ(nextStep(WriteWay::inPlace, row.step, outcomes[o]), row.replace[o]);
      }
    }
  for (const S end : {S::done, S::fail, S::keepTemporary}) {
    EXPECT_TRUE(ends(end));
    for (const StepOutcome outcome : outcomes)
      EXPECT_EQ(nextStep(WriteWay::replace, end, outcome), end);
  }
  EXPECT_EQ(firstStep(WriteWay::create), S::createTemporary);
  EXPECT_EQ(firstStep(WriteWay::replace), S::createTemporary);
  EXPECT_EQ(firstStep(WriteWay::inPlace), S::openInPlace);
  for (const Row &row : rows)
    EXPECT_EQ(needsText(row.step), row.step == S::finishTemporary || row.step == S::finishInPlace);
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
