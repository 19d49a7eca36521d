#include "platform/cancellation_held.h"

namespace lexorn {

// Windows threads cannot be cancelled; there is nothing to hold.
CancellationHeld::CancellationHeld() { (void)before_; }

CancellationHeld::~CancellationHeld() = default;

} // namespace lexorn
