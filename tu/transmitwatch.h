// The line of tones' guard on a keyed transmitter: the transmit time-out, counted from the
// keying. Plain values and the caller's clock in, the verdict out.
#pragma once

struct TransmitWatch {
    long long keyedAtMs = 0;
};

// The transmitter was keyed at `nowMs`.
void watchKeying(TransmitWatch& watch, long long nowMs);
// Keyed for `timeoutSeconds` or longer (0: never too long).
bool transmitTimedOut(const TransmitWatch& watch, int timeoutSeconds, long long nowMs);
