#pragma once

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

// When the move of the finished temporary file is refused (a sticky folder,
// a busy target, something else standing at the name).
enum class AfterRefusedMove {
  writeInPlace, // the file that was looked at takes the text, as it would from fopen()
  fail,         // a name that was free at the look: what appeared there is not written
};

inline AfterRefusedMove afterRefusedMove(WriteWay way) {
  return way == WriteWay::create ? AfterRefusedMove::fail : AfterRefusedMove::writeInPlace;
}

} // namespace lexorn
