// Files standing in for a sound card, for "wav:IN.wav[,OUT.wav]": IN is heard at the
// real-time pace from the line's first use, then silence, and waits while nobody listens
// (zep stopped, the line closed): nothing of it is skipped; what is played goes through a
// queue that empties at the real-time pace, as a card's buffer does, into OUT. The clock is
// the caller's, passed in as `nowMs`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/wavfile.h"

struct WavCard {
    RecordingReader in;
    RecordingWriter out;
    bool writesOut = false;
    double rate = 0;  // IN's, and OUT's

    bool inStarted = false;
    long long inStartMs = 0;    // where IN's clock started, moved on by the time nobody listened
    long long inHeardAtMs = 0;  // when IN was last heard
    std::int64_t inTaken = 0;  // samples of IN (or of the silence after it) heard so far

    std::vector<float> playback;
    long long playStartMs = 0;
    std::int64_t played = 0;  // samples played since the playback started
    std::string failure;      // why OUT could not be written; empty while it can
};

// Opens "IN.wav[,OUT.wav]"; empty, or the reason in the operator's words.
std::string wavCardOpen(WavCard& card, const std::string& names);
void wavCardClose(WavCard& card);  // safe on a card never opened

// IN is heard from now on (the first call only).
void wavCardStartIn(WavCard& card, long long nowMs);
// Appends what IN has for the time gone by.
void wavCardCapture(WavCard& card, long long nowMs, std::vector<float>& out);

void wavCardStartPlayback(WavCard& card, long long nowMs);
// What was played so far goes to OUT; the rest of the queue is dropped.
void wavCardStopPlayback(WavCard& card, long long nowMs);
// Samples queued, not yet played.
int wavCardPlaybackQueued(WavCard& card, long long nowMs);
// The queue's size, in samples.
int wavCardCapacity(const WavCard& card);
// Queues what fits of `samples`; how many.
std::size_t wavCardWrite(WavCard& card, std::span<const float> samples, long long nowMs);
