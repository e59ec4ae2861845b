// The few system services every part of host/ (and pc/) shares: the monotonic clock, a
// sleep, and a write that writes everything or says why not.
#pragma once

#include <string_view>

#include "base/failure.h"

// Milliseconds on a clock that only goes forward (not the time of day).
long long monotonicMs();
// Sleeps `ms` milliseconds, the whole time even when a signal comes.
void sleepMs(int ms);
// Writes all of `bytes` to a blocking descriptor, again after EINTR. Fails with the
// errno (EIO when the descriptor takes nothing).
Failure writeAll(int fd, std::string_view bytes);
