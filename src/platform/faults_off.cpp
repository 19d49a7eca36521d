#include "faults.h"

// The checks of a program that ships: nothing fails on purpose.
namespace lexorn::faults {

bool allocationFails() { return false; }
bool readFails() { return false; }
bool writeFails() { return false; }
bool closeFails() { return false; }
unsigned long replaceError() { return 0; }
bool moveFails() { return false; }

} // namespace lexorn::faults
