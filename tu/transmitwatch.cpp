/*
 * Judges time-outs from the times and counts stored in TransmitWatch, which each playbackStalled
 * call updates for the next.
 */
#include "tu/transmitwatch.h"

void watchKeying(TransmitWatch& watch, long long nowMs) { watch.keyedAtMs = nowMs; }

bool transmitTimedOut(const TransmitWatch& watch, int timeoutSeconds, long long nowMs) {
    return timeoutSeconds > 0 && nowMs - watch.keyedAtMs >= timeoutSeconds * 1000LL;
}

void watchPlayback(TransmitWatch& watch, std::int64_t capacity, long long nowMs) {
    // The keying time is kept, so restarting playback does not extend the transmit time-out.
    watch = TransmitWatch{.keyedAtMs = watch.keyedAtMs, .movedAtMs = nowMs, .capacity = capacity};
}

bool playbackStalled(TransmitWatch& watch, std::int64_t taken, std::int64_t held, bool refused, long long nowMs) {
    const bool moved = taken != watch.taken || held != watch.held;
    watch.taken = taken;
    watch.held = held;
    // An empty playback that refused nothing is merely waiting for audio, so its stall time starts
    // again.
    if (moved || (held <= 0 && !refused)) {
        watch.movedAtMs = nowMs;
        return false;
    }
    return nowMs - watch.movedAtMs >= (taken > watch.capacity ? playbackStallMs : playbackStartMs);
}
