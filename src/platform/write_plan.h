#pragma once

// The plan of a write, pure and the same on every platform: which way a
// target is written (chooseWriteWay) and which step follows each outcome of
// another (nextStep).  FileReplacement takes the steps.

namespace lexorn {

// What the look at an output path found, gathered by each platform in its
// own way; the decisions below are the same everywhere.
struct TargetFacts {
  enum class Kind { missing, folder, link, regular, other };
  Kind kind = Kind::missing;
  bool secondLink = false;     // another hard link leads to the same file
  bool otherOwner = false;     // an owner or group a new file of this process cannot have
  bool extras = false;         // what a new file would not get: attributes, an ACL, streams
  bool knownElsewhere = false; // reached under another name: a link or junction on the way
};

enum class WriteWay {
  create,       // nothing there: a new file, moved to the name only if it is still free
  replace,      // a new file moved over the old one, which keeps what it is
  inPlace,      // the file itself is written: anything a replacement would lose or give away
  refuseFolder, // a folder is never an output
};

inline WriteWay chooseWriteWay(const TargetFacts &facts) {
  switch (facts.kind) {
  case TargetFacts::Kind::missing:
    return WriteWay::create;
  case TargetFacts::Kind::folder:
    return WriteWay::refuseFolder;
  case TargetFacts::Kind::regular:
    return facts.secondLink || facts.otherOwner || facts.extras || facts.knownElsewhere
               ? WriteWay::inPlace
               : WriteWay::replace;
  case TargetFacts::Kind::link:  // written through, as fopen() does
  case TargetFacts::Kind::other: // devices, FIFOs, streams
    break;
  }
  return WriteWay::inPlace;
}

// The steps of one write.  Each platform takes a step with its own calls
// and says how it went; nextStep() alone decides what follows, the same
// everywhere.  The fstat checks around a move belong to the move: it moves
// only while the name leads to the file that was looked at.
enum class WriteStep {
  createTemporary, // a new file beside the target, created exclusively, takes the text
  openInPlace,     // the target opened and its blocks reserved: it takes the text itself
  finishTemporary, // the text whole: the new file given what the target is, synced, closed
  moveTemporary,   // the new file moved to the target's name
  syncFolder,      // the folder synced, so that the new name survives a crash
  copyInPlace,     // the finished new file copied into the target, which stays
  restoreTarget,   // the same where the move lost the target: the new file holds the text
  finishInPlace,   // the text whole: the target cut to its size and synced
  done,            // written; a temporary file left over goes
  fail,            // not written: the target as it was, a temporary file goes
  keepTemporary,   // not written: the temporary file stays, the only copy of the text
};

// How a step went, as each platform classifies its own errors.
enum class StepOutcome {
  ok,
  refused, // the folder or the system will not: no new name (access, a read-only place, a
           // name too long, a sticky folder's move), or what the target is cannot be given
  busy,    // the target is held open elsewhere or mounted over
  changed, // the target is not as it was looked at: another file at its name, a new link
  gone,    // the target went during the move
  noRoom,  // no block, inode or quota left for the new file
  other,   // anything else: the write fails
};

// The step that a way of writing begins with; a folder is refused before.
constexpr WriteStep firstStep(WriteWay way) {
  return way == WriteWay::inPlace ? WriteStep::openInPlace : WriteStep::createTemporary;
}

// The steps that need the whole text: open() ends before them, and the
// text's bytes are written, then commit() takes them.
constexpr bool needsText(WriteStep step) {
  return step == WriteStep::finishTemporary || step == WriteStep::finishInPlace;
}

constexpr bool ends(WriteStep step) {
  return step == WriteStep::done || step == WriteStep::fail || step == WriteStep::keepTemporary;
}

constexpr WriteStep nextStep(WriteWay way, WriteStep step, StepOutcome outcome) {
  using S = WriteStep;
  using O = StepOutcome;
  // A file that was there at the look takes the text itself where the new
  // file cannot replace it, as it would from fopen(); a name that was free
  // is never written through, whatever appeared at it.
  const S inPlaceOrFail = way == WriteWay::replace ? S::copyInPlace : S::fail;
  switch (step) {
  case S::createTemporary:
    if (outcome == O::ok)
      return S::finishTemporary;
    // The target itself may still take the text where the folder has no room
    // or no name for a second file.
    return outcome == O::refused || outcome == O::noRoom ? S::openInPlace : S::fail;
  case S::openInPlace:
    return outcome == O::ok ? S::finishInPlace : S::fail;
  case S::finishTemporary:
    return outcome == O::ok ? S::moveTemporary : outcome == O::refused ? inPlaceOrFail : S::fail;
  case S::moveTemporary:
    switch (outcome) {
    case O::ok:
      return S::syncFolder;
    case O::refused:
    case O::busy:
    case O::changed:
      return inPlaceOrFail;
    case O::gone:
      return S::restoreTarget;
    case O::noRoom:
    case O::other:
      break;
    }
    return S::fail;
  case S::restoreTarget:
    return outcome == O::ok ? S::done : S::keepTemporary;
  case S::syncFolder:
  case S::copyInPlace:
  case S::finishInPlace:
    return outcome == O::ok ? S::done : S::fail;
  case S::done:
  case S::fail:
  case S::keepTemporary:
    break;
  }
  return step;
}

} // namespace lexorn
