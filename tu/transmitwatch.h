// The line of tones' guards on a keyed transmitter: the transmit time-out, counted from the
// keying; and a playback that has stopped taking audio (a suspended sink, a card that hangs),
// which would leave the transmitter keyed with nothing sent. Plain values and the caller's
// clock in, the verdict out.
#pragma once

#include <cstdint>

inline constexpr int playbackStallMs = 1000;
// Before a playback has begun to take audio beyond its first fill, it may take longer: a sound
// server's sink can hold the first block for a second or two.
inline constexpr int playbackStartMs = 3000;

struct TransmitWatch {
    long long keyedAtMs = 0;
    // The playback as last looked at: what it took, what it said it held, when either changed.
    std::int64_t taken = 0;
    std::int64_t held = 0;
    long long movedAtMs = 0;
    std::int64_t capacity = 0;  // what the playback holds at most: once it took more, it has begun
};

// The transmitter was keyed at `nowMs`.
void watchKeying(TransmitWatch& watch, long long nowMs);
// Keyed for `timeoutSeconds` or longer (0: never too long).
bool transmitTimedOut(const TransmitWatch& watch, int timeoutSeconds, long long nowMs);
// The playback started at `nowMs`; it holds `capacity` samples at most.
void watchPlayback(TransmitWatch& watch, std::int64_t capacity, long long nowMs);
// The playback has taken `taken` samples since it started, says it holds `held` of them, and
// `refused` some it was offered: true once it has neither taken nor played any for
// playbackStallMs while it held some or refused some.
bool playbackStalled(TransmitWatch& watch, std::int64_t taken, std::int64_t held, bool refused, long long nowMs);
