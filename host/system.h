// The few system services every part of host/ (and pc/) shares: the monotonic clock, a
// sleep, and a write that writes everything or says why not.
#pragma once

#include <string_view>

// Milliseconds on a clock that only goes forward (not the time of day).
long long monotonicMs();
// Sleeps `ms` milliseconds, the whole time even when a signal comes.
void sleepMs(int ms);
// Writes all of `bytes` to a blocking descriptor, again after EINTR. Returns 0, or the
// errno of the failure (EIO when the descriptor takes nothing).
int writeAll(int fd, std::string_view bytes);
