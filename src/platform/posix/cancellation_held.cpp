/*
 * Disables the thread's cancellation while the object lives, then restores the saved state.
 */
#include "platform/cancellation_held.h"

#include <pthread.h>

namespace lexorn {

CancellationHeld::CancellationHeld() { pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &before_); }

CancellationHeld::~CancellationHeld() { pthread_setcancelstate(before_, &before_); }

} // namespace lexorn
