#pragma once

namespace lexorn {

// A failure's reason as the results carry it: the errno number that every
// platform reports, and the system's own code behind it where the system
// gave one (a Windows error code), else 0.  An errno number alone converts
// to one, and one compares as its number, so that callers that know only
// errno read it as they always have.
struct SystemError {
  int number = 0;
  unsigned long code = 0;

  constexpr SystemError() = default;
  constexpr SystemError(int errnoNumber) : number(errnoNumber) {} // NOLINT: implicit on purpose
  constexpr SystemError(int errnoNumber, unsigned long systemCode)
      : number(errnoNumber), code(systemCode) {}
  constexpr operator int() const { return number; } // NOLINT: implicit on purpose
};

} // namespace lexorn
